// FTP sessions on libcurl. One session is one login on one easy handle, so the control connection is reused from
// one operation to the next. The session keeps its current remote folder itself, as an absolute path, and reads
// the server's replies through the header callback. Every operation returns false on failure and leaves an error
// code (LastError) and, when the server answered, its last reply (LastReply):
//   kFtpServerError (12003)  the server answered with an error; LastReply holds its reply
//   kFtpNoMoreFiles (18)     a search matched nothing
//   kFtpTimeout, kFtpCannotConnect, ...   the connection failed or the server stopped answering
//   kFtpConnectionAborted    the connection broke, or a download came short of the file's size
//   kFtpNoSuchFile (2)       a file asked for is not on the server
//   kFtpUnreadableListing    a folder's listing (LIST, and MLSD unless the server does not know it) holds no line
//                            that can be read
// Names and paths never reach a command line unchecked: a path with a control character is refused, and every
// part of a URL path is escaped.
// The session runs its requests on a multi handle of its own with its own wait loop: libcurl's easy loop waits
// up to a second whenever it has set up the data connection of a reused control connection without starting it
// yet (nothing to wait on), which cost every transfer after the first a second.
// Time-outs: connecting and each server reply wait up to FtpSite::timeoutSeconds; a transfer (a listing, a
// download, an upload) that moves fewer than kFtpStallBytes in FtpSite::stallSeconds fails as stalled
// (kFtpTimeout), so a server that sends a trickle (40 bytes every 20 s) cannot hold the program forever.
// Where the server echoes the site's password in a reply (its answer to PASS, an error), the reply the session
// keeps has it masked (MaskSecret), however short the password is.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

inline constexpr long kFtpNoSuchFile = 2;
inline constexpr long kFtpNoMoreFiles = 18;
inline constexpr long kFtpLocalFileError = 29;        // the local file could not be read or written
inline constexpr long kFtpTimeout = 12002;
inline constexpr long kFtpServerError = 12003;
inline constexpr long kFtpInternalError = 12004;
inline constexpr long kFtpBadAddress = 12005;         // server name, login or path that cannot be sent
inline constexpr long kFtpNameNotResolved = 12007;
inline constexpr long kFtpCannotConnect = 12029;
inline constexpr long kFtpConnectionAborted = 12030;
inline constexpr long kFtpUnreadableListing = 12200;

// The least a transfer must move in FtpSite::stallSeconds (1 KB a minute by default: any real link does more).
inline constexpr long long kFtpStallBytes = 1024;

// One entry of a folder listing.
struct FtpEntry {
    std::string name;
    bool folder = false;
    long long size = -1;          // the size the listing gives a file; -1 when it gives none
};

// One line of a LIST answer in the Unix ("drwxr-xr-x 2 owner group 4096 Jan 01 12:00 name") or the DOS
// ("01-15-24  03:04PM  <DIR>  name") form. False for lines that are neither (a "total" line, blank lines) and for
// names that hold a control character or a "\". A name given with its path keeps only the part after its last
// "/"; a file named "." or ".." (after that) is refused.
bool ParseListLine(std::string_view line, FtpEntry& entry);

// One line of an MLSD answer ("type=file;size=1234;modify=20240115120000; name"): files and folders, not the
// folder itself nor its parent; the same checks of the name as ParseListLine.
bool ParseMlsdLine(std::string_view line, FtpEntry& entry);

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
    int timeoutSeconds = 30;      // connect and server response time-outs
    int stallSeconds = 60;        // a transfer moving less than kFtpStallBytes in this time fails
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
    // The absolute path a remote name (absolute, or relative to the current folder) stands for.
    std::string AbsolutePath(const std::string& remote) const;

    // Lists the entries of a folder that match a pattern: search is a pattern ("*.*", Windows wildcard rules, no
    // regard to case) or a path ending in one, relative to the current folder. Entries keep the server's order.
    // With nothing matching, false with kFtpNoMoreFiles. A reply that is no listing (a 450 as well) fails with
    // kFtpServerError; a LIST answer in a form not read here is asked again as MLSD, and fails with
    // kFtpUnreadableListing when the server does not know MLSD (500, 502, 504) or its answer cannot be read either;
    // any other failure of the MLSD (a 4xx, a 5xx such as "no such folder", a broken connection, a time-out) is
    // the failure of the listing, with its own code and reply.
    bool Find(const std::string& search, std::vector<FtpEntry>& entries);
    // Downloads a remote file (binary) to a local file, replacing it. A download shorter than the size the server
    // gives (SIZE, or its transfer reply) or than listedSize (the listing's, when known) fails with
    // kFtpConnectionAborted, and no local file is left.
    bool Get(const std::string& remote, const std::string& local, long long listedSize = -1);
    // Uploads a local file in text mode to a remote file, replacing it.
    bool Put(const std::string& local, const std::string& remote);
    // Deletes a remote file.
    bool Delete(const std::string& remote);
    // Renames a remote file (RNFR, RNTO). The server may replace a file of the new name: see Exists.
    bool Rename(const std::string& from, const std::string& to);
    // Whether a remote file is there, as the server's SIZE answers: true when it is; false with kFtpNoSuchFile
    // when the server says there is none, or with another error when it cannot be told (a server without SIZE
    // answers kFtpServerError, its reply in LastReply).
    bool Exists(const std::string& remote);
    // Exists, with what the server says of the file: its size, and with `timeAsked` its time of last change
    // (MDTM, seconds since 1970 UTC; -1 when the server does not say).
    bool FileFacts(const std::string& remote, long long& size, long long& changed, bool timeAsked);
    // Deletes a remote file when the server lets it; whether that worked does not matter.
    void DeleteIfPresent(const std::string& remote);

    // The error code of the last operation (0 after a success).
    long LastError() const { return lastError_; }
    // The server's last reply: its number and its text (without the number; lines joined by blanks).
    int LastReplyCode() const { return replyCode_; }
    const std::string& LastReplyText() const { return replyText_; }

    // Called by the header callback with every line the server sends.
    void OnReplyLine(std::string_view line);
    // Called by the progress callback with the bytes the request moved so far; false when it has stalled.
    bool OnProgress(long long moved);

private:
    struct Request;
    bool Perform(Request& request);
    bool Fail(long code);
    std::string Url(const std::string& absolutePath, bool folder) const;
    bool Quote(const std::string& command);
    // The raw answer of a listing of an absolute folder (command: LIST when null).
    bool List(const std::string& folder, const char* command, std::string& listing);

    void* curl_ = nullptr;
    void* multi_ = nullptr;       // holds the connection from one request to the next
    FtpSite site_;
    std::string base_;            // "ftp://host:port"
    std::string cwd_ = "/";
    bool connected_ = false;
    long lastError_ = 0;
    int replyCode_ = 0;
    std::string replyText_;
    int pendingCode_ = 0;         // a multi-line reply being read
    std::string pendingText_;
    // The request's last progress: when it last moved kFtpStallBytes (or the server last replied), and its bytes
    // then; stalled_ once it has moved less than that for the site's stallSeconds.
    std::chrono::steady_clock::time_point progressAt_;
    long long progressBytes_ = 0;
    bool stalled_ = false;
};

} // namespace hm
