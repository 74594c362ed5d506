// Game-server commands through the remote console: one command with its console lines, the server status check,
// the command the user types, and the two sequences that switch the server to a temporary log and back (with the
// announcement of the statistics update to the players).
#pragma once
#include <string>

namespace hm {

struct App;

// The status check: an in-game message every player sees; an answer means the server is up.
inline constexpr const char* kServerStatusCommand = "say Checking Server status";

// How the game server answered one command.
enum class ServerAnswer {
    Offline,   // no socket, or no usable reply in time
    Refused,   // a reply saying the remote-console password is wrong or that the server has none set
    Online,    // any other reply
};

// True for a reply by which the server refuses the remote-console password (wrong, or none set on the server).
bool IsPasswordRefusal(const std::string& reply);

// Sends one command to OnlineAdress:OnlinePort (read anew for every command) and writes the exchange to the
// console: "Connecting to server", "Sending command to server : " and the command, then "Game Server is offline",
// or "Reply was :", the reply on one line (its line feeds, and every other control byte such as a terminal escape,
// made blanks; a line saying so when the reply was cut at its limit) and "Game Server is online " (or, for a
// password refusal, a line saying so). The password never reaches the console: where the command or the reply
// holds it as a word of its own, it is masked.
ServerAnswer AskServer(App& app, const std::string& command);
// AskServer, true only when the server answered as Online.
bool SendServerCommand(App& app, const std::string& command);

// The longest log name the game server takes as the value of its log setting.
inline constexpr size_t kMaxServerLogName = 255;
// True for a log name that the game server, told "set g_log " and the name, writes its log to exactly: printable
// ASCII only (its console turns "%" and bytes above 127 into "."), single blanks inside the name (it folds runs of
// blanks into one and drops those at the ends; "//" would start a comment), no quote, ";" or line break that could
// end the command, no "\" or "/" (its file layer makes folders of them), no ".." or "::" (it writes no file of
// such a name), at most kMaxServerLogName bytes (a longer value is refused), and no name of the server's own code
// files (".qvm", ".pk3", ".so", ".so.1" ...: the server stops with a fatal error rather than write one).
bool ServerKeepsLogName(const std::string& logName);
// The command that sets the game server's log file.
std::string SetLogCommand(const std::string& logName);

// Announces the update and switches the game server to the temporary log "temp.log" with a map restart. Stops with
// false at the first command that is not answered. ServerMessage goes to the players in quotes, so that the server
// takes it whole (unquoted, "//" in it, a web address, would start a comment and cut it).
bool SwitchLogToTemp(App& app);
// Switches the game server back to its log (logName: the file name without its folder), announces the update and
// restarts the map. Stops with false at the first command that is not answered; false at once, with a console and
// warnings line, for a log name the server would not keep as it is (ServerKeepsLogName).
bool SwitchLogBack(App& app, const std::string& logName);

// "Send": sends the text of RconCommand with the window locked.
void SendRconCommand_Click(App& app);
// "Check server status": sends "say Checking Server status" with the window locked.
void CheckServerStatus_Click(App& app);

} // namespace hm
