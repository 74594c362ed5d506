// The deletion of a processed log that the game server keeps open, against a scripted server: the switch to the
// temporary log, the wait for the server's map restart, the deletion, the switch back and the temporary log; a failed switch keeps the log; a password refusal keeps it too;
// a switched server is switched back whatever the deletion comes to; a name the server would change is not sent.
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "app/compile.h"
#include "app/logacquire.h"
#include "base/logmove.h"
#include "compile_fixture.h"
#include "rcon_peer.h"
#include "remote/servercommands.h"
#include "store/db.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

struct LogSwitch : JobFixture {
    LogSwitch() {
        Log("games_mp.log", TwoRoundLog());
        Form().DelCheck.setValue(1);
        Form().GameServerRunning.setValue(true);
        Form().OnlineAdress.setText("127.0.0.1");
        Form().RconPassword.setText("rc0n-test");
    }

    // Runs the log step over the log folder with a server that answers every command but those `unanswered` names.
    void Run(const std::function<bool(const std::string& command)>& unanswered,
             const std::string& replyText = "ok\n") {
        ScriptedPeer peer(t.host, [&](const std::string&, const std::string& command) {
            if (unanswered(command)) return std::vector<ScriptedPeer::Reply>{};
            return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram(replyText)}};
        });
        Form().OnlinePort.setText(peer.portText());
        EXPECT_TRUE(CreateDatabase(*t, TempDatabasePath(*t), true));
        Db db(TempDatabasePath(*t));
        const LogFilesResult found = ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text));
        EXPECT_TRUE(found.ok);
        EXPECT_EQ(found.found, 1);
        EXPECT_EQ(Frags(db, "Alice"), 3);   // the counts are stored whatever happens to the log
        // A temporary database without archive copies: the deletion follows the pages, once they are live.
        DeleteLogsOncePublished(*t, found.afterPublishing, true);
        commands = peer.commands;
    }
    bool Warned(const std::string& line) { return t.file("Warnings.txt").find(line + "\r\n") != std::string::npos; }

    std::vector<std::string> commands;
};

bool None(const std::string&) { return false; }

TEST_F(LogSwitch, SwitchDeleteAndSwitchBack) {
    Run(None);
    EXPECT_FALSE(Exists(logs / "games_mp.log"));
    ASSERT_EQ(commands.size(), 12u);
    EXPECT_EQ(commands[0], "say Checking Server status");
    EXPECT_EQ(commands[4], "set g_log temp.log");
    EXPECT_EQ(commands[5], "map_restart");
    EXPECT_EQ(commands[7], "set g_log games_mp.log");
    EXPECT_EQ(commands[11], "map_restart");
    ExpectInOrder({"Sending command to server : say Checking Server status", "Game Server is online ",
                   "Switching log", "Sending command to server : set g_log temp.log", "Restarting map",
                   "Switched log : OK", "Deleting log games_mp.log", "Deleted log : OK", "Switching log",
                   "Sending command to server : set g_log games_mp.log", "Switched log : OK"});
    EXPECT_EQ(t.file("Warnings.txt"), "");
}

// After the switch the deletion waits for the server's map restart to close the log it holds (locally: nobody
// has it open for writing any more), the time waited on the console, and keeps a log the server never closes.
// What the server wrote to its temporary log between its two restarts is counted, archived and deleted once the
// second one closed it.
TEST_F(LogSwitch, TheDeletionWaitsForTheRestartAndTheTempLogIsCounted) {
    Form().SaveCheck.setValue(1);   // the deletions follow the counts at once
    const std::string tempRound =
        InitGameLine("0:00", "mp_toujane") + KillLine("0:05", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
    for (const bool restarts : {true, false}) {
        SCOPED_TRACE(restarts ? "a server that restarts its map" : "a server that answers and never restarts it");
        for (const std::string& name : Files(logs)) fs::remove(logs / name);
        fs::remove(t.dir.path() / "MovedLogs.txt");
        fs::remove(TempDatabasePath(*t));
        Log("games_mp.log", TwoRoundLog());
        int held = open((logs / "games_mp.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);   // the server's
        ASSERT_GE(held, 0);
        int restart = 0;
        ScriptedPeer peer(t.host, [&](const std::string&, const std::string& command) {
            if (restarts && command == "map_restart" && ++restart == 1) {   // into temp.log
                const std::string end = MapEndLines("1:20");
                EXPECT_EQ(write(held, end.data(), end.size()), static_cast<ssize_t>(end.size()));
                close(held);
                held = -1;
                WriteFile(logs / "temp.log", tempRound);
            } else if (restarts && command == "map_restart") {   // back to its log
                EXPECT_TRUE(AppendFileBytes(logs / "temp.log", MapEndLines("0:30")));
            }
            return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("ok\n")}};
        });
        Form().OnlinePort.setText(peer.portText());
        EXPECT_TRUE(CreateDatabase(*t, TempDatabasePath(*t), true));
        {
            Db db(TempDatabasePath(*t));
            EXPECT_TRUE(ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text)).ok);
            EXPECT_EQ(Frags(db, "Alice"), restarts ? 4 : 3);
        }
        if (held >= 0) close(held);
        if (restarts) {
            ExpectInOrder({"Deleting log games_mp.log", "Deleted log : OK", "Switched log : OK",
                           "Waiting up to 30 s for the game server to restart its map and close the log temp.log",
                           "The game server closed the log temp.log after 0 s",
                           "Loading log file into memory and splitting temp.log", "Deleting log temp.log",
                           "Deleted log : OK"});
            EXPECT_TRUE(Files(logs).empty());
            EXPECT_EQ(Files(t.dir.path() / "archive").size(), 3u);   // both logs, and the record of the copies
            continue;
        }
        const std::string moved = MovedLogName("games_mp.log", 1);
        ExpectInOrder({"Sending command to server : map_restart", "Switched log : OK",
                       "Waiting up to 30 s for the game server to restart its map and close the log games_mp.log",
                       "Waited 5 s for the game server to close the log games_mp.log",
                       "The game server did not close the log games_mp.log within 30 s",
                       "The log games_mp.log is still open for writing (a game server keeps its log open until its "
                       "next map) : it was moved to " + moved + " and is kept, the next run counts what is added "
                       "and deletes it once nobody writes it",
                       "Sending command to server : set g_log games_mp.log"});
        EXPECT_EQ(Files(logs), std::vector<std::string>{moved});
    }
}

// Over FTP no lease can say it: the wait after the switch ends only on what the server did after the command, the
// temporary log it opened (empty: it writes through a buffer). A log that already ended with the closing lines of a
// map before the command (the server may hold it again for its next map) is kept when the server has not
// restarted within the wait; once it has, the log is deleted, and temp.log, closed by the restart after the switch
// back (the server opened its own log again), is counted and deleted.
TEST_F(LogSwitch, OverFtpTheWaitEndsOnlyOnWhatTheServerDidAfterTheCommand) {
    FtpTestServer server{t.dir.path() / "ftp"};
    REQUIRE_FTP_SERVER(server);
    UseFtpServer(Form(), server);
    Form().LogToRemote.setValue(true);
    Form().LogToLocaL.setValue(false);
    Form().AllLogFiles.setText("/logs/games_mp.log");
    Form().SaveCheck.setValue(1);   // the deletions follow the counts at once
    const fs::path remote = server.root() / "logs";
    for (const bool restarts : {false, true}) {
        SCOPED_TRACE(restarts ? "a server that restarts its map" : "a server that answers and has not restarted yet");
        fs::remove_all(remote);
        fs::create_directories(remote);
        fs::remove(t.dir.path() / "MovedLogs.txt");
        fs::remove(TempDatabasePath(*t));
        WriteFile(remote / "games_mp.log", TwoRoundLog() + MapEndLines("1:20"));
        int restart = 0;
        ScriptedPeer peer(t.host, [&](const std::string&, const std::string& command) {
            if (restarts && command == "map_restart" && ++restart == 1) {   // into temp.log
                WriteFile(remote / "temp.log", "");
            } else if (restarts && command == "map_restart") {   // back to its log
                const std::string lines = InitGameLine("0:00", "mp_toujane") + MapEndLines("0:30");
                EXPECT_TRUE(AppendFileBytes(remote / "temp.log", lines));
                WriteFile(remote / "games_mp.log", "");
            }
            return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("ok\n")}};
        });
        Form().OnlinePort.setText(peer.portText());
        EXPECT_TRUE(CreateDatabase(*t, TempDatabasePath(*t), true));
        {
            Db db(TempDatabasePath(*t));
            EXPECT_TRUE(ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text)).ok);
            EXPECT_EQ(Frags(db, "Alice"), 3);
        }
        const std::string moved = MovedLogName("games_mp.log", 1);
        if (restarts) {
            ExpectInOrder({"The game server closed the log /logs/games_mp.log after 0 s",
                           "Deleting log /logs/games_mp.log", "Deleted log : OK", "Switched log : OK",
                           "The game server closed the log /logs/temp.log after 0 s", "Deleting log /logs/temp.log",
                           "Deleted log : OK"});
            EXPECT_EQ(Files(remote), std::vector<std::string>{"games_mp.log"});
            continue;
        }
        ExpectInOrder({"Waiting up to 30 s for the game server to restart its map and close the log "
                       "/logs/games_mp.log",
                       "The game server did not close the log /logs/games_mp.log within 30 s",
                       "Sending command to server : set g_log games_mp.log"});
        EXPECT_EQ(Files(remote), std::vector<std::string>{moved});
        EXPECT_EQ(ReadFile(remote / moved), TwoRoundLog() + MapEndLines("1:20"));
    }
}

TEST_F(LogSwitch, FailedSwitchKeepsTheLog) {
    Run([](const std::string& c) { return c == "set g_log temp.log"; });
    EXPECT_EQ(ReadFile(logs / "games_mp.log"), TwoRoundLog());
    EXPECT_EQ(commands.back(), "set g_log temp.log");
    EXPECT_TRUE(HasLine("Failed to switch logs I cannot delete them"));
    EXPECT_TRUE(Warned("Failed to switch logs I cannot delete them"));
    EXPECT_FALSE(ConsoleHas("Deleting log"));
}

TEST_F(LogSwitch, FailedSwitchBackIsReportedAfterTheDeletion) {
    Run([](const std::string& c) { return c == "set g_log games_mp.log"; });
    EXPECT_FALSE(Exists(logs / "games_mp.log"));
    EXPECT_EQ(commands.back(), "set g_log games_mp.log");
    ExpectInOrder({"Deleted log : OK", "Game Server is offline", "Failed to switch log back please manually do so"});
    EXPECT_TRUE(Warned("Failed to switch log back please manually do so"));
}

TEST_F(LogSwitch, PasswordRefusalKeepsTheLogAndSaysWhy) {
    for (const char* refusal : {"Bad rconpassword.\n", "No rconpassword set on the server.\n"}) {
        SCOPED_TRACE(refusal);
        Run(None, refusal);
        EXPECT_EQ(ReadFile(logs / "games_mp.log"), TwoRoundLog());
        EXPECT_EQ(commands, std::vector<std::string>{"say Checking Server status"});
        const std::string why = "The game server refused the remote console password, so the log games_mp.log is "
                                "not deleted";
        EXPECT_TRUE(HasLine(why));
        EXPECT_TRUE(Warned(why));
        EXPECT_FALSE(ConsoleHas("Switching log"));
        EXPECT_FALSE(ConsoleHas("Deleting log"));
        EXPECT_FALSE(ConsoleHas("rc0n-test"));
        fs::remove(TempDatabasePath(*t));
    }
}

TEST_F(LogSwitch, SilentServerLetsTheLogBeDeletedWithoutSwitch) {
    Run([](const std::string&) { return true; });
    EXPECT_FALSE(Exists(logs / "games_mp.log"));
    EXPECT_EQ(commands, std::vector<std::string>{"say Checking Server status"});
    EXPECT_FALSE(ConsoleHas("Switching log"));
}

TEST_F(LogSwitch, LogNameThatWouldAlterTheCommandIsNeitherSwitchedNorDeleted) {
    fs::rename(logs / "games_mp.log", logs / "a;kick all.log");
    Run(None);
    EXPECT_TRUE(Exists(logs / "a;kick all.log"));
    EXPECT_EQ(commands, std::vector<std::string>{"say Checking Server status"});
    EXPECT_TRUE(Warned("The log name cannot be sent to the game server, so the log a;kick all.log is not deleted"));
}

// Names the game server would change: switched back to one of them, it would write another file (two blanks made
// one, "%" or a byte above 127 made ".") or none at all ("..") while the switch reported OK. Such a log is kept and
// the server never switched.
TEST_F(LogSwitch, LogNameTheServerWouldChangeIsNeitherSwitchedNorDeleted) {
    std::string name = "games_mp.log";
    for (const std::string next :
         {"games  mp.log", "games%mp.log", "games\xe9mp.log", "games..mp.log", "games\\mp.log"}) {
        SCOPED_TRACE(next);
        fs::rename(logs / name, logs / next);
        name = next;
        Run(None);
        EXPECT_EQ(ReadFile(logs / name), TwoRoundLog());
        EXPECT_EQ(commands, std::vector<std::string>{"say Checking Server status"});
        EXPECT_TRUE(Warned("The log name cannot be sent to the game server, so the log " + name + " is not deleted"));
        fs::remove(TempDatabasePath(*t));
    }
}

// The server was switched to its temporary log: whether the log is then deleted, kept, its deletion fails or throws,
// the server is switched back (or the console says to do it by hand), and the action's outcome goes on.
TEST_F(LogSwitch, SwitchedServerIsSwitchedBackWhateverTheDeletionComesTo) {
    struct Case {
        const char* name;
        std::function<LogDeletion()> action;
        bool switchBackAnswered;
        bool result;   // DeleteProcessedLog's, for an action that does not throw
    };
    const auto throws = []() -> LogDeletion { throw std::runtime_error("Unable to delete the log"); };
    const std::vector<Case> cases = {
        {"deleted", [] { return LogDeletion::Deleted; }, true, true},
        {"kept", [] { return LogDeletion::Kept; }, true, true},
        {"failed", [] { return LogDeletion::Failed; }, true, false},
        {"throws", throws, true, false},
        {"throws, and the switch back is not answered", throws, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(t.dir.path() / "Console.txt");
        fs::remove(t.dir.path() / "Warnings.txt");
        ScriptedPeer peer(t.host, [&](const std::string&, const std::string& command) {
            if (!c.switchBackAnswered && command == "set g_log games_mp.log") return std::vector<ScriptedPeer::Reply>{};
            return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("ok\n")}};
        });
        Form().OnlinePort.setText(peer.portText());
        bool threw = false, result = false;
        try {
            result = DeleteProcessedLog(*t, "games_mp.log", [&](bool switched) {
                EXPECT_TRUE(switched);
                return c.action();
            });
        } catch (const std::runtime_error& e) {
            threw = true;
            EXPECT_STREQ(e.what(), "Unable to delete the log");
        }
        EXPECT_EQ(threw, StartsWith(c.name, "throws"));
        if (!threw) {
            EXPECT_EQ(result, c.result);
        }
        const std::vector<std::string>& sent = peer.commands;
        const auto temp = std::find(sent.begin(), sent.end(), "set g_log temp.log");
        ASSERT_NE(temp, sent.end());
        EXPECT_NE(std::find(temp, sent.end(), "set g_log games_mp.log"), sent.end());
        if (c.switchBackAnswered) {
            EXPECT_EQ(sent.back(), "map_restart");
            EXPECT_EQ(ConsoleLines().back(), "Switched log : OK");
        } else {
            EXPECT_EQ(ConsoleLines().back(), "Failed to switch log back please manually do so");
            EXPECT_TRUE(Warned("Failed to switch log back please manually do so"));
        }
    }
}

// A Compile whose log cannot be deleted after the switch (the log became a folder, which the check before the
// deletion cannot read): the log stays, reported, the server is switched back to its log, and the job ends with
// status 1.
TEST_F(LogSwitch, CompileWhoseDeletionFailsSwitchesTheServerBackFirst) {
    ScriptedPeer peer(t.host, [&](const std::string&, const std::string& command) {
        if (command == "set g_log temp.log") {
            fs::remove(logs / "games_mp.log");
            fs::create_directories(logs / "games_mp.log" / "kept");
        }
        return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("ok\n")}};
    });
    Form().OnlinePort.setText(peer.portText());
    Form().NoHTML.setValue(1);
    t->AutomaticMode = true;
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 1);
    EXPECT_EQ(peer.commands.size(), 12u);
    EXPECT_EQ(peer.commands[7], "set g_log games_mp.log");
    ExpectInOrder({"Switched log : OK",
                   "The log games_mp.log cannot be read again to check it, so it is not deleted",
                   "Sending command to server : set g_log games_mp.log", "Switched log : OK"});
    EXPECT_TRUE(Warned("The log games_mp.log cannot be read again to check it, so it is not deleted"));
    EXPECT_TRUE(Exists(logs / "games_mp.log" / "kept"));
}

// The message for the players goes whole, in quotes: "//" of a web address would otherwise start a comment.
TEST_F(LogSwitch, ServerMessageIsSentInQuotes) {
    Form().ServerMessage.setText("Stats at http://stats.example.org/");
    Run(None);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "say \"Stats at http://stats.example.org/\""), 2);
}

} // namespace
} // namespace hm::test
