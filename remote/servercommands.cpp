// Game-server commands: one command with its console lines, the two buttons and the log switch sequences.
#include "remote/servercommands.h"

#include "base/console.h"
#include "base/core.h"
#include "pages/frame.h"
#include "remote/rcon.h"

namespace hm {

namespace {

constexpr int kReplyTimeOutRounds = 50;
constexpr int kReplyMinRounds = 15;
constexpr const char* kRestartMessage = "say ^2The server is restarting your map to get logs";
constexpr const char* kMaskedPassword = "********";

// What the game servers answer instead of running a command, when the password is wrong or none is set.
constexpr const char* kRefusals[] = {
    "Bad rconpassword",                  // a wrong password
    "No rconpassword set",               // the server has none
    "Invalid password",                  // the same, in other engines' words
    "The server must set 'rcon_password'",
};

// The text with every occurrence of the remote-console password masked.
std::string HidePassword(const App& app, const std::string& text) {
    const std::string password = Trim(app.frmMain.RconPassword.text);
    return password.empty() ? text : ReplaceAll(text, password, kMaskedPassword);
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
    WriteConsole(app, HidePassword(app, ReplaceAll(reply, "\n", " ")));
    DisconnectRcon(rcon);
    if (IsPasswordRefusal(reply)) {
        WriteConsole(app, "Game Server refused the remote console password (wrong, or none set on the server)");
        return ServerAnswer::Refused;
    }
    WriteConsole(app, "Game Server is online ");
    return ServerAnswer::Online;
}

bool SendServerCommand(App& app, const std::string& command) { return AskServer(app, command) == ServerAnswer::Online; }

bool IsSafeConsoleArgument(const std::string& text) { return text.find_first_of(";\"\r\n") == std::string::npos; }

bool SwitchLogToTemp(App& app) {
    WriteConsole(app, "Switching log");
    if (!SendServerCommand(app, "say ^6Hollowmere ^2is updating your statistics")) return false;
    WriteConsole(app, "Sending restart message");
    if (!SendServerCommand(app, kRestartMessage)) return false;
    app.host.DoEvents();
    if (!SendServerCommand(app, "say " + app.frmMain.ServerMessage.text)) return false;
    WriteConsole(app, "Switching log");
    app.host.DoEvents();
    if (!SendServerCommand(app, "set g_log temp.log")) return false;
    WriteConsole(app, "Restarting map");
    if (!SendServerCommand(app, "map_restart")) return false;
    WriteConsole(app, "Switched log : OK");
    return true;
}

bool SwitchLogBack(App& app, const std::string& logName) {
    WriteConsole(app, "Switching log");
    if (!IsSafeConsoleArgument(logName)) {
        WriteConsole(app, "The log name cannot be sent to the game server: " + logName);
        AppendWarning(app, "The log name cannot be sent to the game server: " + logName);
        return false;
    }
    if (!SendServerCommand(app, "say ^6Hollowmere ^2is switching logs back")) return false;
    app.host.DoEvents();
    if (!SendServerCommand(app, "set g_log " + logName)) return false;
    WriteConsole(app, "Sending restart message");
    if (!SendServerCommand(app, "say ^2Stats succesfully updated by ^6Hollowmere    ^2(" + AnnouncedWebAddress() + ")"))
        return false;
    if (!SendServerCommand(app, "say " + app.frmMain.ServerMessage.text)) return false;
    WriteConsole(app, "Restarting map");
    if (!SendServerCommand(app, kRestartMessage)) return false;
    if (!SendServerCommand(app, "map_restart")) return false;
    WriteConsole(app, "Switched log : OK");
    return true;
}

void SendRconCommand_Click(App& app) { SendLocked(app, app.frmMain.RconCommand.text); }

void CheckServerStatus_Click(App& app) { SendLocked(app, kServerStatusCommand); }

} // namespace hm
