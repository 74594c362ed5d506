// Game-server commands: one command with its console lines, the two buttons and the log switch sequences.
#include "remote/servercommands.h"

#include <algorithm>

#include "base/console.h"
#include "base/core.h"
#include "pages/frame.h"
#include "remote/rcon.h"

namespace hm {

namespace {

constexpr int kReplyTimeOutRounds = 50;
constexpr int kReplyMinRounds = 15;
constexpr const char* kRestartMessage = "say ^2The server is restarting your map to get logs";

// What the game servers answer instead of running a command, when the password is wrong or none is set.
constexpr const char* kRefusals[] = {
    "Bad rconpassword",                  // a wrong password
    "No rconpassword set",               // the server has none
    "Invalid password",                  // the same, in other engines' words
    "The server must set 'rcon_password'",
};

// The text with the remote-console password masked wherever it stands as a word of its own: where a command
// sends it and where the server echoes it (a setting's value), not inside other words.
std::string HidePassword(const App& app, const std::string& text) {
    return MaskSecret(text, Trim(app.frmMain.RconPassword.text));
}

// The reply as one console line: each line feed (the end of one of its lines) and every other control byte
// (carriage returns, terminal escape codes, bells) shown as a blank, so that the console and Console.txt show
// the reply's text and nothing a terminal would act on.
std::string ReplyConsoleLine(std::string reply) {
    for (char& c : reply) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = ' ';
    }
    return reply;
}

// "say" and a message for the players in quotes, which keep it whole on the server; a quote inside it would end
// the quoted text early, so it goes as an apostrophe. An empty message sends "say " alone, which shows nothing.
std::string SayCommand(const std::string& message) {
    if (message.empty()) return "say ";
    std::string text = message;
    std::replace(text.begin(), text.end(), '"', '\'');
    return "say \"" + text + "\"";
}

// Whether a lower-cased name ends as one of the game server's code files: a game module, a package, or a library
// (also with a version, ".so.1.2").
bool NamesServerCode(const std::string& lower) {
    for (const char* extension : {".qvm", ".pk3", ".so"})
        if (EndsWith(lower, extension)) return true;
    for (size_t p = lower.find(".so."); p != std::string::npos; p = lower.find(".so.", p + 1))
        if (lower.find_first_not_of("0123456789.", p + 3) == std::string::npos) return true;
    return false;
}

// The maker's web address as the announcement names it: without "https://" (the game's console reads "//" as the
// start of a comment and would cut the message there) and without a closing "/".
std::string AnnouncedWebAddress() {
    std::string address = kMakerWebAddress;
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos) address.erase(0, scheme + 3);
    if (EndsWith(address, "/")) address.pop_back();
    return address;
}

// Runs one command with the main window locked.
void SendLocked(App& app, const std::string& command) {
    EnableControls(app, false);
    SendServerCommand(app, command);
    EnableControls(app, true);
}

} // namespace

bool IsPasswordRefusal(const std::string& reply) {
    const std::string first = LTrim(reply.substr(0, reply.find('\n')));
    for (const char* refusal : kRefusals)
        if (StartsWith(LCase(first), LCase(refusal))) return true;
    return false;
}

ServerAnswer AskServer(App& app, const std::string& command) {
    const MainForm& f = app.frmMain;
    WriteConsole(app, "Connecting to server");
    RconSocket rcon;
    if (!ConnectToRcon(app, rcon, f.OnlinePort.text, f.OnlineAdress.text)) {
        WriteConsole(app, "Game Server is offline");
        DisconnectRcon(rcon);
        return ServerAnswer::Offline;
    }
    WriteConsole(app, "Sending command to server : " + HidePassword(app, command));
    std::string reply;
    if (!SendToRcon(app, rcon, command, reply, kReplyTimeOutRounds, kReplyMinRounds)) {
        WriteConsole(app, "Game Server is offline");
        DisconnectRcon(rcon);
        return ServerAnswer::Offline;
    }
    WriteConsole(app, "Reply was :");
    WriteConsole(app, HidePassword(app, ReplyConsoleLine(reply)));
    if (rcon.RconDropped > 0)
        WriteConsole(app, "The reply was cut at " + std::to_string(kRconReplyLimit) + " bytes, " +
                              std::to_string(rcon.RconDropped) + " more bytes were dropped");
    DisconnectRcon(rcon);
    if (IsPasswordRefusal(reply)) {
        WriteConsole(app, "Game Server refused the remote console password (wrong, or none set on the server)");
        return ServerAnswer::Refused;
    }
    WriteConsole(app, "Game Server is online ");
    return ServerAnswer::Online;
}

bool SendServerCommand(App& app, const std::string& command) { return AskServer(app, command) == ServerAnswer::Online; }

bool ServerKeepsLogName(const std::string& logName) {
    if (logName.empty() || logName.size() > kMaxServerLogName) return false;
    if (logName.front() == ' ' || logName.back() == ' ' || logName.find("  ") != std::string::npos) return false;
    for (char c : logName)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
    if (logName.find_first_of("\";%\\/") != std::string::npos) return false;
    if (logName.find("..") != std::string::npos || logName.find("::") != std::string::npos) return false;
    return !NamesServerCode(LCase(logName));
}

std::string SetLogCommand(const std::string& logName) { return "set g_log " + logName; }

bool SwitchLogToTemp(App& app) {
    WriteConsole(app, "Switching log");
    if (!SendServerCommand(app, "say ^6Hollowmere ^2is updating your statistics")) return false;
    WriteConsole(app, "Sending restart message");
    if (!SendServerCommand(app, kRestartMessage)) return false;
    app.host.DoEvents();
    if (!SendServerCommand(app, SayCommand(app.frmMain.ServerMessage.text))) return false;
    WriteConsole(app, "Switching log");
    app.host.DoEvents();
    if (!SendServerCommand(app, SetLogCommand("temp.log"))) return false;
    WriteConsole(app, "Restarting map");
    if (!SendServerCommand(app, "map_restart")) return false;
    WriteConsole(app, "Switched log : OK");
    return true;
}

bool SwitchLogBack(App& app, const std::string& logName) {
    WriteConsole(app, "Switching log");
    if (!ServerKeepsLogName(logName)) {
        WriteConsole(app, "The log name cannot be sent to the game server: " + logName);
        AppendWarning(app, "The log name cannot be sent to the game server: " + logName);
        return false;
    }
    if (!SendServerCommand(app, "say ^6Hollowmere ^2is switching logs back")) return false;
    app.host.DoEvents();
    if (!SendServerCommand(app, SetLogCommand(logName))) return false;
    WriteConsole(app, "Sending restart message");
    if (!SendServerCommand(app, "say ^2Stats succesfully updated by ^6Hollowmere    ^2(" + AnnouncedWebAddress() + ")"))
        return false;
    if (!SendServerCommand(app, SayCommand(app.frmMain.ServerMessage.text))) return false;
    WriteConsole(app, "Restarting map");
    if (!SendServerCommand(app, kRestartMessage)) return false;
    if (!SendServerCommand(app, "map_restart")) return false;
    WriteConsole(app, "Switched log : OK");
    return true;
}

void SendRconCommand_Click(App& app) { SendLocked(app, app.frmMain.RconCommand.text); }

void CheckServerStatus_Click(App& app) { SendLocked(app, kServerStatusCommand); }

} // namespace hm
