// Test peers for the FTP code, on 127.0.0.1 only: a real FTP server (tests/support/ftpserver.py over the Debian
// package python3-pyftpdlib, run with /usr/bin/python3) with injected failures, a scripted one for what a real
// server will not do (tests/support/scriptedftp.py: short and stalled transfers, odd replies), and a server that
// accepts a connection and never answers.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hm {
class MainForm;
}

namespace hm::test {

// The real server, or the scripted one.
enum class FtpServerKind { Real, Scripted };

class FtpTestServer {
public:
    static constexpr const char* kUser = "hollow";
    static constexpr const char* kPassword = "Pa55-word";

    // Starts a server whose root is dir/root (created); state files go to dir/state.
    explicit FtpTestServer(const std::filesystem::path& dir, FtpServerKind kind = FtpServerKind::Real);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    const std::string& whyNot() const { return whyNot_; }
    int port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }

    // The next `times` commands of this name (RETR, STOR, DELE, LIST ...) are refused with a 451 reply.
    void FailNext(const std::string& command, int times);
    // The real server drops the connection, unanswered, at the next `times` commands of this name.
    void DropNext(const std::string& command, int times);
    // The real server's next `times` listings (LIST, MLSD) leave out the file of this name, as a listing cut short.
    void LeaveOutOfListings(const std::string& name, int times);
    // A LIST of this folder ("/raw") answers these lines as they stand; ClearListing ends that.
    void SetListing(const std::string& folder, const std::vector<std::string>& lines);
    void ClearListing(const std::string& folder);
    // The scripted server's behaviour: a key of its control file and its value in JSON ("size", "false"; see
    // scriptedftp.py).
    void SetControl(const std::string& key, const std::string& json);
    // The scripted server's next `times` downloads send the first half of the file, then "226".
    void ShortDownloads(int times);
    // Every command received so far, in order (the password masked).
    std::vector<std::string> Commands() const;
    int CountCommands(const std::string& prefix) const;

private:
    void WriteControl();
    // Writes a control the server counts down itself: {"<name>": times} under the key, for this write only.
    void CountedControl(const std::string& key, const std::string& name, int times);
    std::filesystem::path root_, state_;
    int pid_ = -1;
    int port_ = 0;
    std::string whyNot_;
    std::map<std::string, int> fail_;
    std::map<std::string, std::vector<std::string>> listings_;
    std::map<std::string, std::string> controls_;
};

// Points the log site and the output site of the main window at the server, with its login.
void UseFtpServer(MainForm& f, const FtpTestServer& server);

// A TCP port on 127.0.0.1 that takes connections into its queue and never answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace hm::test

// Skips the test, saying why, when the FTP server could not be started.
#define REQUIRE_FTP_SERVER(server) \
    if (!(server).running()) GTEST_SKIP() << (server).whyNot()
