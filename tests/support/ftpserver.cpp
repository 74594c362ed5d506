// Test peers for the FTP code: the FTP server process and the silent server.
#include "support/ftpserver.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/forms.h"
#include "support/testing.h"

namespace hm::test {

namespace fs = std::filesystem;

namespace {

// The constructor checks that this interpreter is executable before anything else, and the child
// runs it directly with the script path.
constexpr const char* kPython = "/usr/bin/python3";

std::string JsonString(const std::string& s) {
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

} // namespace

// The server is reached only through files under state_. It writes its listening port to "port",
// takes orders from control.json and logs commands to commands.log.
FtpTestServer::FtpTestServer(const fs::path& dir, FtpServerKind kind) : root_(dir / "root"), state_(dir / "state") {
    fs::create_directories(root_);
    fs::create_directories(state_);
    if (access(kPython, X_OK) != 0) {
        whyNot_ = "no /usr/bin/python3: install the Debian package python3-pyftpdlib (scripts/install-deps.sh)";
        return;
    }
    // A failed import makes std::system return nonzero, so the missing module becomes a skip
    // reason rather than a child that dies at start.
    if (kind == FtpServerKind::Real && std::system("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1") != 0) {
        whyNot_ = "python3-pyftpdlib is not installed: run scripts/install-deps.sh";
        return;
    }
    const std::string script = std::string(HM_SOURCE_DIR) + "/tests/support/" +
                               (kind == FtpServerKind::Real ? "ftpserver.py" : "scriptedftp.py");
    const std::string log = (state_ / "server.out").string();
    pid_ = fork();
    if (pid_ == 0) {
        // The child's stderr goes to server.out so that the failure reasons below can quote it. If
        // execl fails, _exit ends the child without running the parent's atexit handlers.
        if (FILE* f = std::freopen(log.c_str(), "w", stderr)) (void)f;
        execl(kPython, kPython, script.c_str(), root_.c_str(), state_.c_str(), kUser, kPassword,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) {
        whyNot_ = "cannot start the FTP server process";
        return;
    }
    // Polls every 20 ms and stops at the first nonzero port. A missing or still-empty port file
    // makes the extraction fail, which leaves port_ at 0.
    for (int i = 0; i < 6000 && port_ == 0; ++i) {   // up to about 120 s on a busy machine
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(state_ / "port");
        in >> port_;
        int status = 0;
        if (port_ == 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            // The exited child has just been reaped, so pid_ becomes -1 and the destructor neither
            // signals nor waits on a pid that may be reused.
            pid_ = -1;
            whyNot_ = "the FTP server ended at its start: " + ReadFile(log);
            return;
        }
    }
    if (port_ == 0) whyNot_ = "the FTP server did not start listening: " + ReadFile(log);
}

FtpTestServer::~FtpTestServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits until the server has ended, so no zombie is left behind.
    waitpid(pid_, &status, 0);
}

// Rebuilds the whole file from all three maps on every call. With fail_ {"RETR": 2} and controls_
// {"short": "1"}, it writes {"fail": {"RETR": 2}, "listing": {}, "short": 1}.
void FtpTestServer::WriteControl() {
    std::string json = "{\"fail\": {";
    bool first = true;
    for (const auto& [command, times] : fail_) {
        json += (first ? "" : ", ") + JsonString(command) + ": " + std::to_string(times);
        first = false;
    }
    json += "}, \"listing\": {";
    first = true;
    for (const auto& [folder, lines] : listings_) {
        json += (first ? "" : ", ") + JsonString(folder) + ": [";
        for (size_t i = 0; i < lines.size(); ++i) json += (i ? ", " : "") + JsonString(lines[i]);
        json += "]";
        first = false;
    }
    json += "}";
    for (const auto& [key, value] : controls_) json += ", " + JsonString(key) + ": " + value;
    json += "}";
    // Writing under another name and then renaming within the directory means the server sees
    // either the old file or the new one, never a half-written one.
    WriteFile(state_ / "control.json.new", json);
    fs::rename(state_ / "control.json.new", state_ / "control.json");
}

// The count is erased after its single write so that a later WriteControl from any other call does
// not send it again and restart the server's countdown.
void FtpTestServer::FailNext(const std::string& command, int times) {
    fail_[command] = times;
    WriteControl();
    fail_.erase(command);   // the server counts them down itself
}

void FtpTestServer::CountedControl(const std::string& key, const std::string& name, int times) {
    // The value is a one-key object: DropNext("STOR", 3) writes "drop": {"STOR": 3}.
    controls_[key] = "{" + JsonString(name) + ": " + std::to_string(times) + "}";
    WriteControl();
    controls_.erase(key);   // the server counts it down itself
}

void FtpTestServer::DropNext(const std::string& command, int times) { CountedControl("drop", command, times); }

void FtpTestServer::LeaveOutOfListings(const std::string& name, int times) {
    CountedControl("leave_out", name, times);
}

void FtpTestServer::ClearListing(const std::string& folder) {
    listings_.erase(folder);
    WriteControl();
}

void FtpTestServer::SetListing(const std::string& folder, const std::vector<std::string>& lines) {
    listings_[folder] = lines;
    WriteControl();
}

void FtpTestServer::SetControl(const std::string& key, const std::string& json) {
    controls_[key] = json;
    WriteControl();
}

void FtpTestServer::ShortDownloads(int times) {
    // Unlike the counted controls, this count is a bare JSON number.
    controls_["short"] = std::to_string(times);
    WriteControl();
    controls_.erase("short");   // the server counts them down itself
}

std::vector<std::string> FtpTestServer::Commands() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(state_ / "commands.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int FtpTestServer::CountCommands(const std::string& prefix) const {
    int n = 0;
    // rfind at position 0 tests for a prefix, and the bool adds 0 or 1.
    for (const std::string& c : Commands()) n += c.rfind(prefix, 0) == 0;
    return n;
}

void UseFtpServer(MainForm& f, const FtpTestServer& server) {
    // Both sites get the same host, port and login.
    for (TextBox* host : {&f.logserver, &f.outputserver}) host->setText("127.0.0.1");
    for (TextBox* port : {&f.DownloadPort, &f.UploadPort}) port->setText(std::to_string(server.port()));
    for (TextBox* login : {&f.loglogin, &f.outputlogin}) login->setText(FtpTestServer::kUser);
    for (TextBox* password : {&f.logpass, &f.outputpass}) password->setText(FtpTestServer::kPassword);
}

SilentServer::SilentServer() {
    // Binding port 0 lets the kernel pick a free loopback port, which getsockname reads back.
    // Nothing ever calls accept, so connections wait in the queue of 4 unanswered. Any failed step
    // leaves port_ at 0.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

SilentServer::~SilentServer() {
    // The descriptor is closed only when socket succeeded.
    if (fd_ >= 0) close(fd_);
}

} // namespace hm::test
