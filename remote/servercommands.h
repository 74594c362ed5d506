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
// or "Reply was :", the reply on one line (line feeds made blanks) and "Game Server is online " (or, for a password
// refusal, a line saying so). The password never reaches the console: where the command or the reply holds it,
// it is masked.
ServerAnswer AskServer(App& app, const std::string& command);
// AskServer, true only when the server answered as Online.
bool SendServerCommand(App& app, const std::string& command);

// A text that may go into a console command: nothing that could end the command or start another one (";",
// quotes, line breaks).
bool IsSafeConsoleArgument(const std::string& text);

// Announces the update and switches the game server to the temporary log "temp.log" with a map restart. Stops with
// false at the first command that is not answered.
bool SwitchLogToTemp(App& app);
// Switches the game server back to its log (logName: the file name without its folder), announces the update and
// restarts the map. Stops with false at the first command that is not answered; false at once, with a console and
// warnings line, for a log name that could alter the command.
bool SwitchLogBack(App& app, const std::string& logName);

// "Send": sends the text of RconCommand with the window locked.
void SendRconCommand_Click(App& app);
// "Check server status": sends "say Checking Server status" with the window locked.
void CheckServerStatus_Click(App& app);

} // namespace hm
