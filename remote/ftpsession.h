// FTP sessions on libcurl. One session is one login on one easy handle, so the control connection is reused from
// one operation to the next. The session keeps its current remote folder itself, as an absolute path, and reads
// the server's replies through the header callback. Every operation returns false on failure and leaves an error
// code (LastError) and, when the server answered, its last reply (LastReply):
//   kFtpServerError (12003)  the server answered with an error; LastReply holds its reply
//   kFtpNoMoreFiles (18)     a search matched nothing
//   kFtpTimeout, kFtpCannotConnect, ...   the connection failed or the server stopped answering
// Names and paths never reach a command line unchecked: a path with a control character is refused, and every
// part of a URL path is escaped.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

inline constexpr long kFtpNoMoreFiles = 18;
inline constexpr long kFtpLocalFileError = 29;        // the local file could not be read or written
inline constexpr long kFtpTimeout = 12002;
inline constexpr long kFtpServerError = 12003;
inline constexpr long kFtpInternalError = 12004;
inline constexpr long kFtpBadAddress = 12005;         // server name, login or path that cannot be sent
inline constexpr long kFtpNameNotResolved = 12007;
inline constexpr long kFtpCannotConnect = 12029;
inline constexpr long kFtpConnectionAborted = 12030;

// One entry of a folder listing.
struct FtpEntry {
    std::string name;
    bool folder = false;
};

// One line of a LIST answer in the Unix ("drwxr-xr-x 2 owner group 4096 Jan 01 12:00 name") or the DOS
// ("01-15-24  03:04PM  <DIR>  name") form. False for lines that are neither (a "total" line, blank lines) and for
// names that hold a control character. A name given with its path keeps only the part after its last "/".
bool ParseListLine(std::string_view line, FtpEntry& entry);

// An absolute remote path: path resolved against the absolute folder base ("." and ".." resolved, never above
// "/", no trailing "/" except for the root itself).
std::string ResolveRemotePath(const std::string& base, const std::string& path);

// The settings of one site.
struct FtpSite {
    std::string server;
    int port = 0;                 // 0: the FTP default port 21
    std::string login;            // empty: anonymous
    std::string password;
    bool active = false;          // active transfers; passive otherwise
    int timeoutSeconds = 30;      // connect, server response and stalled transfer time-outs
};

class FtpSession {
public:
    FtpSession();
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Makes the session ready for a connection (false when the FTP layer cannot start).
    bool Open();
    // Connects and logs in; the current folder is then the folder the server puts the user in.
    bool Connect(const FtpSite& site);
    bool Connected() const { return connected_; }
    // Ends the session (the connection is closed).
    void Close();

    // Moves to a folder (absolute, or relative to the current folder; ".." is the parent), after checking with
    // the server that it exists.
    bool ChangeDir(const std::string& folder);
    // The current folder, absolute ("/" at the root).
    const std::string& CurrentDir() const { return cwd_; }

    // Lists the entries of a folder that match a pattern: search is a pattern ("*.*", Windows wildcard rules, no
    // regard to case) or a path ending in one, relative to the current folder. Entries keep the server's order.
    // With nothing matching, false with kFtpNoMoreFiles.
    bool Find(const std::string& search, std::vector<FtpEntry>& entries);
    // Downloads a remote file (binary) to a local file, replacing it.
    bool Get(const std::string& remote, const std::string& local);
    // Uploads a local file in text mode to a remote file, replacing it.
    bool Put(const std::string& local, const std::string& remote);
    // Deletes a remote file.
    bool Delete(const std::string& remote);
    // Deletes a remote file when the server lets it; whether that worked does not matter.
    void DeleteIfPresent(const std::string& remote);

    // The error code of the last operation (0 after a success).
    long LastError() const { return lastError_; }
    // The server's last reply: its number and its text (without the number; lines joined by blanks).
    int LastReplyCode() const { return replyCode_; }
    const std::string& LastReplyText() const { return replyText_; }

    // Called by the header callback with every line the server sends.
    void OnReplyLine(std::string_view line);

private:
    struct Request;
    bool Perform(Request& request);
    bool Fail(long code);
    std::string Url(const std::string& absolutePath, bool folder) const;
    bool Quote(const std::string& command);

    void* curl_ = nullptr;
    FtpSite site_;
    std::string base_;            // "ftp://host:port"
    std::string cwd_ = "/";
    bool connected_ = false;
    long lastError_ = 0;
    int replyCode_ = 0;
    std::string replyText_;
    int pendingCode_ = 0;         // a multi-line reply being read
    std::string pendingText_;
};

} // namespace hm
