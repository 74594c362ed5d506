// The remote console against a scripted game server: the request bytes, the reply assembly, the polling rounds,
// silence and strangers, a flood, one command's console lines, the password's mask, the log names the server
// keeps, the two switch sequences and the two buttons.
#include <atomic>
#include <cerrno>

#include "base/console.h"
#include "rcon_peer.h"
#include "remote/rcon.h"
#include "remote/servercommands.h"

namespace hm::test {
namespace {

// A test password; the assertions below never print it.
const std::string kPassword = "s3cr3t-pw";

// Each test gets a fresh app whose form points at the loopback address, with a password padded by
// blanks so that the request test can show the trimming, and with the online frame shown.
struct Rcon : ::testing::Test {
    TestApp t;
    MainForm& f = t->frmMain;

    Rcon() {
        f.OnlineAdress.setText("127.0.0.1");
        f.RconPassword.setText("  " + kPassword + " ");
        f.onlineframe.setVisible(true);   // as with "switch to temp map" chosen
    }

    // Console.txt ends every line with CRLF, so splitting leaves one empty piece after the last
    // line; that piece is dropped so the vector holds only written lines.
    std::vector<std::string> ConsoleLines() {
        std::vector<std::string> lines = Split(t.file("Console.txt"), "\r\n");
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    // Searches both logs, so a check that a text is absent covers the warnings as well as the
    // console.
    bool Logged(const std::string& text) {
        return t.file("Console.txt").find(text) != std::string::npos ||
               t.file("Warnings.txt").find(text) != std::string::npos;
    }

    // One exchange as a command makes it: connect, send, disconnect. Returns SendToRcon's result.
    bool Exchange(const std::string& port, const std::string& command, std::string& reply, int rounds = 50,
                  int minRounds = 15) {
        // A new socket per call, so every Exchange reaches the peer as its own request, as each
        // command does.
        RconSocket rcon;
        EXPECT_TRUE(ConnectToRcon(*t, rcon, port, f.OnlineAdress.text));
        const bool ok = SendToRcon(*t, rcon, command, reply, rounds, minRounds);
        // Copied before DisconnectRcon, so the error of this exchange can still be read after the
        // socket is gone.
        lastError = rcon.RconLastError;
        DisconnectRcon(rcon);
        return ok;
    }
    RconError lastError;
};

// A server that answers every command at once with "print" and the text.
ScriptedPeer::Script AnswerAll(const std::string& text) {
    // The script ignores the password and the command; the reply goes out with a delay of 0 ms,
    // the field the PollingRounds cases set in milliseconds.
    return [text](const std::string&, const std::string&) {
        return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram(text)}};
    };
}

// The request is the marker, "rcon ", the trimmed password, one blank and the command. With an
// empty command the request keeps its trailing blank; with an empty password, two blanks stand
// together.
TEST_F(Rcon, RequestIsMarkerRconTrimmedPasswordBlankCommand) {
    ScriptedPeer peer(t.host, AnswerAll("ok\n"));
    std::string reply;
    EXPECT_TRUE(Exchange(peer.portText(), "status", reply));
    f.RconPassword.setText("");
    EXPECT_TRUE(Exchange(peer.portText(), "say hi there", reply));
    f.RconPassword.setText(kPassword);
    EXPECT_TRUE(Exchange(peer.portText(), "", reply));
    ASSERT_EQ(peer.requests.size(), 3u);
    // Compared through EXPECT_TRUE so that a mismatch prints no value holding the password; the
    // empty-password request below can use EXPECT_EQ.
    EXPECT_TRUE(peer.requests[0] == kFF + "rcon " + kPassword + " status") << "the first request differs";
    EXPECT_EQ(peer.requests[1], kFF + "rcon  say hi there");   // an empty password still leaves its blank
    EXPECT_TRUE(peer.requests[2] == kFF + "rcon " + kPassword + " ") << "the request of an empty command differs";
}

// The cases fix the rule by length. A datagram of 5 to 10 characters that starts with the marker
// loses only the 4-character marker. From 11 characters, it loses marker and "print\n" when both
// are there, and is otherwise kept whole. Unmarked datagrams and the bare marker are appended as
// they come.
TEST(RconReplyTest, EachDatagramIsAppendedByItsLengthAndMarker) {
    struct Case {
        std::string datagram, appended;
    };
    const std::vector<Case> cases = {
        {kFF + "print\nmap: mp_toujane\n", "map: mp_toujane\n"},
        {kFF + "print\nX", "X"},                  // 11 characters: marker, "print" and the line break dropped
        {kFF + "print\n", "print\n"},             // 10 characters: only the marker dropped
        {kFF + "a", "a"},                         // 5 characters
        {kFF, kFF},                               // 4 characters: taken whole
        {kFF + "statusResponse\n", kFF + "statusResponse\n"},   // marked but not "print": taken whole
        {"more lines\n", "more lines\n"},        // a continuation without the marker
    };
    for (const Case& c : cases) {
        RconSocket rcon;
        rcon.RconReply = "before|";
        // The second argument tells whether the datagram could be read; with true, the text is
        // appended after what was collected.
        RconWinsock_DataArrival(rcon, true, c.datagram);
        EXPECT_EQ(rcon.RconReply, "before|" + c.appended) << c.datagram.size() << " characters";
    }
}

// Worked numbers: 5 places are left below the limit, so "01234" fits and "56789" is dropped and
// counted (5). The unmarked "more" then finds no room, and its 4 characters raise the count to 9
// while the size stays at the limit.
TEST(RconReplyTest, ReplyStopsAtItsLimitAndCountsWhatWasDropped) {
    RconSocket rcon;
    rcon.RconReply = std::string(kRconReplyLimit - 5, 'x');
    RconWinsock_DataArrival(rcon, true, PrintDatagram("0123456789"));
    EXPECT_EQ(rcon.RconReply.size(), kRconReplyLimit);
    // The last 6 characters are one of the original x's followed by the 5 digits that fitted.
    EXPECT_EQ(rcon.RconReply.substr(kRconReplyLimit - 6), "x01234");
    EXPECT_EQ(rcon.RconDropped, 5u);
    RconWinsock_DataArrival(rcon, true, "more");
    EXPECT_EQ(rcon.RconReply.size(), kRconReplyLimit);
    EXPECT_EQ(rcon.RconDropped, 9u);
}

// An unread datagram replaces everything collected with "Rcon Error :" and the last recorded error
// text. That text is "Unknown" before any error, and afterwards the description given to
// RconWinsock_Error.
TEST(RconReplyTest, UnreadableDatagramReplacesTheReplyWithAnErrorText) {
    RconSocket rcon;
    rcon.RconReply = "collected";
    RconWinsock_DataArrival(rcon, false, "");
    EXPECT_EQ(rcon.RconReply, "Rcon Error :Unknown");
    RconWinsock_Error(rcon, ECONNREFUSED, "Connection refused", ECONNREFUSED, "RconWinsock");
    RconWinsock_DataArrival(rcon, false, "");
    EXPECT_EQ(rcon.RconReply, "Rcon Error :Connection refused");
}

// The port is the number at the start of the text; a leading blank is skipped, text with no
// leading digits gives 0 and a number too large to hold gives -1.
TEST(RconPortTest, LeadingNumberOfThePortText) {
    const std::vector<std::pair<std::string, long>> cases = {
        {"28960", 28960}, {"28960abc", 28960}, {" 27960", 27960}, {"", 0}, {"port", 0}, {"99999999999", -1}};
    for (const auto& [text, port] : cases) EXPECT_EQ(RconPortOf(text), port) << text;
}

TEST_F(Rcon, PollingRounds) {
    // The exchange's time on the host's clock: 11 settle rounds of 20 ms, then 100 ms per polling round.
    constexpr int kSettle = 220;
    struct Case {
        const char* name;
        std::vector<ScriptedPeer::Reply> replies;
        bool ok;
        std::string reply;
        int sleptMs;
    };
    // Only the first datagram carries the print marker; the two later ones are continuations
    // appended as they come.
    const std::string a = PrintDatagram("map: mp_toujane\n"), b = "num score ping name\n", c = "0 5 50 Alice\n";
    // Exchange's defaults apply: at most 50 rounds, and at least 15 even when data came early. A
    // reply seen in round 50 still fills the text but counts as a failure. Silence costs 51
    // rounds, and a reply starting with the error text fails even though it arrived.
    const std::vector<Case> cases = {
        {"several datagrams, kept in order, waiting until round 15", {{0, a}, {100, b}, {300, c}}, true,
         "map: mp_toujane\n" + b + c, kSettle + 15 * 100},
        {"a reply first seen in round 20 ends the wait there", {{2000, a}}, true, "map: mp_toujane\n",
         kSettle + 20 * 100},
        {"a reply first seen in round 49", {{4900, a}}, true, "map: mp_toujane\n", kSettle + 49 * 100},
        {"a reply first seen in the last round is too late", {{5000, a}}, false, "map: mp_toujane\n",
         kSettle + 50 * 100},
        {"silence runs the whole wait", {}, false, "", kSettle + 51 * 100},
        {"a datagram from another port is never read", {{0, a, true}}, false, "", kSettle + 51 * 100},
        {"only the server's datagrams count", {{0, a, true}, {200, PrintDatagram("ok\n")}}, true, "ok\n",
         kSettle + 15 * 100},
        {"a reply beginning with the error text fails", {{0, "Rcon Error :bad"}}, false, "Rcon Error :bad",
         kSettle + 15 * 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The script hands back the case's replies for any request; it holds k by reference, which
        // lives for this iteration.
        ScriptedPeer peer(t.host, [&k](const std::string&, const std::string&) { return k.replies; });
        const int sleptBefore = t.host.sleptMs;
        // Preset so each case shows that the reply argument is overwritten, with "" when nothing
        // was read.
        std::string reply = "untouched";
        EXPECT_EQ(Exchange(peer.portText(), "status", reply), k.ok);
        EXPECT_EQ(reply, k.reply);
        EXPECT_EQ(t.host.sleptMs - sleptBefore, k.sleptMs);
    }
}

// Nothing listens on the port, so the exchange runs as silence; the refused connection is kept as
// the socket's last error.
TEST_F(Rcon, ClosedPortIsSilenceWithTheSocketErrorRecorded) {
    std::string reply;
    EXPECT_FALSE(Exchange(std::to_string(ClosedPort()), "status", reply));
    EXPECT_EQ(reply, "");
    EXPECT_EQ(lastError.Number, ECONNREFUSED);
}

// "localhost" is resolved to reach the peer. An empty address, a port above 65535 and a negative
// port are refused by ConnectToRcon before anything is sent, which the single recorded request
// confirms.
TEST_F(Rcon, HostNamesResolveAndBadAddressesAreRefused) {
    ScriptedPeer peer(t.host, AnswerAll("ok\n"));
    f.OnlineAdress.setText("localhost");
    std::string reply;
    EXPECT_TRUE(Exchange(peer.portText(), "status", reply));
    EXPECT_EQ(reply, "ok\n");
    RconSocket rcon;
    EXPECT_FALSE(ConnectToRcon(*t, rcon, peer.portText(), ""));
    EXPECT_FALSE(ConnectToRcon(*t, rcon, "70000", "127.0.0.1"));
    EXPECT_FALSE(ConnectToRcon(*t, rcon, "-1", "127.0.0.1"));
    EXPECT_EQ(peer.requests.size(), 1u);
}

TEST_F(Rcon, CommandConsoleLinesOnlineOfflineAndRefused) {
    // A wrong password gets a refusal text, "status" gets a two-line reply and any other command
    // gets silence, so one peer gives the online, offline and refused outcomes.
    ScriptedPeer peer(t.host, [](const std::string& password, const std::string& command) {
        if (password != kPassword) return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("Bad rconpassword.\n")}};
        if (command == "status") return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("map: x\r\nnum\n")}};
        return std::vector<ScriptedPeer::Reply>{};
    });
    f.OnlinePort.setText(peer.portText());
    EXPECT_EQ(AskServer(*t, "status"), ServerAnswer::Online);
    EXPECT_FALSE(SendServerCommand(*t, "unanswered"));
    f.RconPassword.setText("wrong");
    EXPECT_EQ(AskServer(*t, "status"), ServerAnswer::Refused);
    EXPECT_FALSE(SendServerCommand(*t, "status"));
    f.OnlineAdress.setText("");
    EXPECT_FALSE(SendServerCommand(*t, "status"));
    // In the reply line each CR and each LF shows as one blank: "map: x\r\nnum\n" becomes "map: x
    // num ". With an empty address only the connecting line is written before "offline".
    const std::vector<std::string> expected = {
        "Connecting to server", "Sending command to server : status", "Reply was :", "map: x  num ",
        "Game Server is online ",
        "Connecting to server", "Sending command to server : unanswered", "Game Server is offline",
        "Connecting to server", "Sending command to server : status", "Reply was :", "Bad rconpassword. ",
        "Game Server refused the remote console password (wrong, or none set on the server)",
        "Connecting to server", "Sending command to server : status", "Reply was :", "Bad rconpassword. ",
        "Game Server refused the remote console password (wrong, or none set on the server)",
        "Connecting to server", "Game Server is offline"};
    EXPECT_EQ(ConsoleLines(), expected);
    // No message box and no warning come from any of these outcomes; they reach only the console.
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(t.file("Warnings.txt"), "");
}

// Terminal escape codes, bells, carriage returns and other control bytes of a reply reach neither the console box
// nor Console.txt: each shows as a blank, as the reply's line feeds do.
TEST_F(Rcon, ControlBytesOfAReplyShowAsBlanks) {
    // sizeof - 1 drops only the terminating NUL, so the NUL inside the reply, before "y", is sent
    // too.
    const char reply[] = "\x1b[2J\x1b]0;title\x07red\x1b[0m\tx\x7f\0y\r\nnext\n";
    ScriptedPeer peer(t.host, AnswerAll(std::string(reply, sizeof reply - 1)));
    f.OnlinePort.setText(peer.portText());
    EXPECT_EQ(AskServer(*t, "status"), ServerAnswer::Online);
    const std::vector<std::string> lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 5u);
    // The reply is the fourth line, after the connecting, sending and "Reply was :" lines; every
    // control byte, the NUL included, is a single blank here.
    EXPECT_EQ(lines[3], " [2J ]0;title red [0m x  y  next ");
    // Both Console.txt and the on-screen console text are checked, byte by byte.
    for (unsigned char c : t.file("Console.txt") + f.Consol.text)
        EXPECT_TRUE(c >= 32 || c == '\r' || c == '\n') << "control byte " << int(c);
}

// A server that answers the first request with a flood: "print" datagrams of 60,000 bytes full of terminal escape
// codes, ten every 10 ms (so that the socket is full at each polling round), until the test ends it or 64 MB went
// out.
class FloodingPeer {
public:
    // Members start in declaration order and thread_ is declared last, so the socket and both
    // atomics exist before Run starts on the new thread.
    FloodingPeer() : thread_([this] { Run(); }) {}
    ~FloodingPeer() {
        // Setting stop_ ends both of Run's loops, so join returns within one sleep of 10 ms or 2
        // ms.
        stop_ = true;
        thread_.join();
    }
    FloodingPeer(const FloodingPeer&) = delete;
    FloodingPeer& operator=(const FloodingPeer&) = delete;
    std::string portText() const { return std::to_string(server_.port()); }
    size_t sent() const { return sent_; }

private:
    // 64 << 20 bytes is 64 MiB, a cap that ends the flood should the test not stop it.
    static constexpr size_t kMaxFlood = 64u << 20;
    void Run() {
        sockaddr_in client{};
        socklen_t n = sizeof client;
        char request[65536];
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Waits for the first request, to learn the client's address; it gives up on stop or after
        // 120 s. n is reset before each retry because recvfrom rewrites it.
        while (recvfrom(server_.fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&client), &n) < 0) {
            if (stop_ || std::chrono::steady_clock::now() > giveUp) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            n = sizeof client;
        }
        std::string text;
        while (text.size() < 60000) text += "\x1b[2J\x1b]0;flood\x07line\r\n";
        const std::string datagram = PrintDatagram(text.substr(0, 60000));
        // Ten datagrams per 10 ms pass is 600,000 bytes per pass; sent_ counts only the sends that
        // succeeded.
        while (!stop_ && sent_ < kMaxFlood) {
            for (int i = 0; i < 10; ++i)
                if (sendto(server_.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&client),
                           sizeof client) > 0)
                    sent_ += datagram.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    UdpEndpoint server_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> sent_{0};
    std::thread thread_;
};

TEST_F(Rcon, FloodedReplyIsCutAtItsLimitWithALine) {
    FloodingPeer peer;
    f.OnlinePort.setText(peer.portText());
    {
        // The pacer runs the host's sleeps in real time, so the flood goes on during the whole
        // wait instead of a simulated one.
        RealTimePacer pacer(t.host);   // the exchange takes its real 1.7 s, under the flood
        EXPECT_EQ(AskServer(*t, "status"), ServerAnswer::Online);
    }
    const std::string console = t.file("Console.txt");
    // However much was sent, the console stays within a little over the reply limit.
    EXPECT_LT(console.size(), kRconReplyLimit + 1000) << peer.sent() << " bytes were sent";
    const std::vector<std::string> lines = ConsoleLines();
    // Six lines: the three header lines, the reply cut to exactly the limit, the line telling how
    // much was dropped, and the online line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].size(), kRconReplyLimit);
    EXPECT_TRUE(StartsWith(lines[4], "The reply was cut at 262144 bytes, ")) << lines[4];
    EXPECT_TRUE(EndsWith(lines[4], " more bytes were dropped")) << lines[4];
    EXPECT_EQ(lines[5], "Game Server is online ");
    EXPECT_EQ(console.find('\x1b'), std::string::npos);
}

TEST(RconRefusalTest, RefusalTextsOfTheGameServers) {
    // Accepted at the start of the reply whatever the letter case, also after leading blanks and
    // without the final period.
    for (const char* r : {"Bad rconpassword.\n", "No rconpassword set on the server.\n", "Invalid password.\n",
                          "The server must set 'rcon_password' for clients to use 'rcon'.\n", " bad RCONPASSWORD"})
        EXPECT_TRUE(IsPasswordRefusal(r)) << r;
    // Not a refusal when other lines come first, or when another word precedes the refusal text.
    for (const char* r : {"", "print\n", "map: oa_dm1\nBad rconpassword.\n", "server: Bad rconpassword? no"})
        EXPECT_FALSE(IsPasswordRefusal(r)) << r;
}

// The password is sent in the command and echoed in the reply; both places show eight asterisks in
// either log.
TEST_F(Rcon, PasswordNeverReachesTheConsole) {
    // A command that names the password and a server that shows it back (as the cvar's value).
    ScriptedPeer peer(t.host, [](const std::string&, const std::string&) {
        return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("\"rconpassword\" is:\"" + kPassword + "^7\"\n")}};
    });
    f.OnlinePort.setText(peer.portText());
    f.RconCommand.setText("rconpassword " + kPassword);
    f.SendRconCommand.press();
    EXPECT_FALSE(Logged(kPassword)) << "the password reached the console or the warnings";
    EXPECT_TRUE(Logged("Sending command to server : rconpassword ********"));
    EXPECT_TRUE(Logged("\"rconpassword\" is:\"********^7\" "));
}

// The password is masked where a command sends it and where the server echoes it, not inside other words: with
// the password "a", "status" and "oa_dm1" stay as they are.
TEST_F(Rcon, PasswordIsMaskedAsAWordOfItsOwnOnly) {
    // The blanks are trimmed, so the password is "a". It is masked where quotes or "^" bound it,
    // or where a blank and the end of the line do, but not inside "oa_dm1" or "status".
    f.RconPassword.setText(" a ");
    ScriptedPeer peer(t.host, AnswerAll("map: oa_dm1\n\"rconpassword\" is:\"a^7\" default:\"\"\n"));
    f.OnlinePort.setText(peer.portText());
    for (const char* command : {"status", "rconpassword a"}) {
        f.RconCommand.setText(command);
        f.SendRconCommand.press();
    }
    const std::vector<std::string> expected = {
        "Connecting to server", "Sending command to server : status", "Reply was :",
        "map: oa_dm1 \"rconpassword\" is:\"********^7\" default:\"\" ", "Game Server is online ",
        "Connecting to server", "Sending command to server : rconpassword ********", "Reply was :",
        "map: oa_dm1 \"rconpassword\" is:\"********^7\" default:\"\" ", "Game Server is online "};
    EXPECT_EQ(ConsoleLines(), expected);
}

// The log names the game server keeps as they are given to it (checked against a real server in
// rcon_server_test.cpp): what its console and its file layer change, or refuse, is refused here.
TEST(RconLogNameTest, NamesTheServerKeeps) {
    // The last case shows kMaxServerLogName characters are kept and one more is refused. Names
    // with doubled, leading or trailing blanks, control bytes, path separators, a non-ASCII byte,
    // a ".." or a ".qvm", ".pk3" or ".so" ending are refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"games_mp.log", true}, {"one blank.log", true}, {"A.LOG", true}, {"-x.log", true}, {".hidden.log", true},
        {"!#$&'()*+,-=?@[]^_`{|}~<>:.log", true}, {"x.dll", true}, {"a.cfg", true}, {"a.qvm.log", true},
        {"lib.so.log", true}, {"lib.so.", false}, {std::string(kMaxServerLogName, 'a'), true},
        {"", false}, {"two  blanks.log", false}, {" lead.log", false}, {"trail.log ", false},
        {"tab\tname.log", false}, {"esc\x1bname.log", false}, {"del\x7fname.log", false},
        {"line\nbreak.log", false}, {"cr\rname.log", false}, {"per%cent.log", false}, {"caf\xe9.log", false},
        {"back\\slash.log", false}, {"sub/dir.log", false}, {"quo\"te.log", false}, {"semi;colon.log", false},
        {"dot..dot.log", false}, {"..log", false}, {"colon::colon.log", false}, {"game.qvm", false},
        {"GAME.QVM", false}, {"pak.pk3", false}, {"lib.so", false}, {"lib.so.6", false}, {"lib.SO.1.2", false},
        {std::string(kMaxServerLogName + 1, 'a'), false}};
    for (const auto& [name, keeps] : cases) EXPECT_EQ(ServerKeepsLogName(name), keeps) << name;
}

TEST_F(Rcon, ButtonsSendWithTheWindowLocked) {
    std::vector<bool> lockedWhileSending;
    // The script runs while the exchange is under way, so what it records is the lock state during
    // sending.
    ScriptedPeer peer(t.host, [&](const std::string&, const std::string&) {
        lockedWhileSending.push_back(!t->UiEnabled && !f.onlineframe.enabled);
        return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("ok\n")}};
    });
    f.OnlinePort.setText(peer.portText());
    f.RconCommand.setText("g_gametype");
    f.SendRconCommand.press();
    f.CheckServerStatus.press();
    // The status button sends a say command rather than "status".
    EXPECT_EQ(peer.commands, (std::vector<std::string>{"g_gametype", "say Checking Server status"}));
    EXPECT_EQ(lockedWhileSending, (std::vector<bool>{true, true}));
    EXPECT_TRUE(t->UiEnabled);
    // After each button the whole window and the online frame are enabled again.
    EXPECT_TRUE(f.SendRconCommand.enabled && f.onlineframe.enabled);
    EXPECT_EQ(ConsoleLines().back(), "Game Server is online ");
}

TEST_F(Rcon, SwitchSequencesSendTheirCommandsInOrder) {
    // An empty "print" reply still counts as an answer, so both sequences run to their end.
    ScriptedPeer peer(t.host, AnswerAll(""));
    f.OnlinePort.setText(peer.portText());
    EXPECT_TRUE(SwitchLogToTemp(*t));   // an empty server message still sends "say "
    // The message goes in quotes, which keep the server from reading "//" as the start of a comment.
    f.ServerMessage.setText("Stats at http://example.org/stats, \"new\"");
    EXPECT_TRUE(SwitchLogBack(*t, "games_mp.log"));
    // The temp sequence sends its three messages before setting the log and restarting. Switching
    // back sets the log first, then sends the credit, the admin's message and the restart notice.
    // The message's double quotes are turned into single ones inside the quotes it is sent in.
    const std::vector<std::string> expected = {
        "say ^6Hollowmere ^2is updating your statistics", "say ^2The server is restarting your map to get logs",
        "say ", "set g_log temp.log", "map_restart",
        "say ^6Hollowmere ^2is switching logs back", "set g_log games_mp.log",
        "say ^2Stats succesfully updated by ^6Hollowmere    ^2(hollowmere.example.org)",
        "say \"Stats at http://example.org/stats, 'new'\"", "say ^2The server is restarting your map to get logs",
        "map_restart"};
    EXPECT_EQ(peer.commands, expected);
    std::vector<std::string> steps;
    for (const std::string& line : ConsoleLines())
        if (line == "Switching log" || line == "Sending restart message" || line == "Restarting map" ||
            line == "Switched log : OK")
            steps.push_back(line);
    EXPECT_EQ(steps, (std::vector<std::string>{"Switching log", "Sending restart message", "Switching log",
                                               "Restarting map", "Switched log : OK", "Switching log",
                                               "Sending restart message", "Restarting map", "Switched log : OK"}));
}

TEST_F(Rcon, SequenceStopsAtTheFirstUnansweredCommand) {
    // Only commands starting with "say ^6" get a reply, so the first message is answered and the
    // second meets silence.
    ScriptedPeer peer(t.host, [](const std::string&, const std::string& command) {
        if (StartsWith(command, "say ^6")) return std::vector<ScriptedPeer::Reply>{{0, PrintDatagram("")}};
        return std::vector<ScriptedPeer::Reply>{};
    });
    f.OnlinePort.setText(peer.portText());
    EXPECT_FALSE(SwitchLogToTemp(*t));
    // Two commands show that the sequence sends nothing after the unanswered one.
    EXPECT_EQ(peer.commands.size(), 2u);
    const std::vector<std::string> lines = ConsoleLines();
    // The last five lines run from the online line of the first command through the offline line
    // of the second.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Game Server is online ", "Sending restart message", "Connecting to server",
                        "Sending command to server : say ^2The server is restarting your map to get logs",
                        "Game Server is offline"}));
}

} // namespace
} // namespace hm::test
