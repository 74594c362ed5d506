// The deletion of a processed log that the game server keeps open, against a scripted server: the switch to the
// temporary log, the deletion and the switch back; a failed switch keeps the log; a password refusal keeps it too.
#include "app/logacquire.h"
#include "compile_fixture.h"
#include "rcon_peer.h"
#include "store/db.h"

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

} // namespace
} // namespace hm::test
