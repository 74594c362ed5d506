// FTP sessions on libcurl: login, folder tracking, listing and its parser, download, upload, deletion, renaming.
#include "remote/ftpsession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/select.h>

#include "base/textutil.h"
#include "remote/curlapi.h"

namespace hm {

namespace {

bool HasControlChar(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

struct Token {
    size_t start, end;
};

std::vector<Token> Tokens(std::string_view line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        out.push_back({start, i});
    }
    return out;
}

bool IsMonth(std::string_view s) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    for (const char* m : kMonths)
        if (IEquals(s, m)) return true;
    return false;
}

// "12:00" or "2024".
bool IsTimeOrYear(std::string_view s) {
    if (s.size() == 4) return AllDigits(s);
    const size_t colon = s.find(':');
    return colon != std::string_view::npos && AllDigits(s.substr(0, colon)) && AllDigits(s.substr(colon + 1));
}

bool IsUnixMode(std::string_view s) {
    if (s.size() < 10 || std::string_view("-dlbcps").find(s[0]) == std::string_view::npos) return false;
    for (size_t i = 1; i < 10; ++i)
        if (std::string_view("rwxsStTl-").find(s[i]) == std::string_view::npos) return false;
    return true;
}

// "01-15-24" or "01-15-2024".
bool IsDosDate(std::string_view s) {
    const std::vector<std::string> parts = Split(s, "-");
    return parts.size() == 3 && AllDigits(parts[0]) && AllDigits(parts[1]) && AllDigits(parts[2]);
}

// "03:04PM", "03:04" or "15:04".
bool IsDosTime(std::string_view s) {
    if (EndsWith(LCase(s), "am") || EndsWith(LCase(s), "pm")) s.remove_suffix(2);
    return IsTimeOrYear(s) && s.find(':') != std::string_view::npos;
}

// The number of a size column; -1 when it is none (or too long to be one).
long long SizeOf(std::string_view s) {
    return AllDigits(s) && s.size() <= 18 ? std::stoll(std::string(s)) : -1;
}

bool ParseUnix(std::string_view line, const std::vector<Token>& t, FtpEntry& e) {
    auto tok = [&](size_t i) { return line.substr(t[i].start, t[i].end - t[i].start); };
    for (size_t i = 2; i + 3 < t.size(); ++i) {
        if (!IsMonth(tok(i)) || !AllDigits(tok(i + 1)) || !IsTimeOrYear(tok(i + 2))) continue;
        e.size = SizeOf(tok(i - 1));   // the column before the date
        std::string_view name = line.substr(t[i + 2].end + 1);
        if (line[0] == 'l') {
            const size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        }
        e.name = std::string(name);
        e.folder = line[0] == 'd';
        return true;
    }
    return false;
}

bool ParseDos(std::string_view line, const std::vector<Token>& t, FtpEntry& e) {
    auto tok = [&](size_t i) { return line.substr(t[i].start, t[i].end - t[i].start); };
    if (t.size() < 4 || !IsDosDate(tok(0)) || !IsDosTime(tok(1))) return false;
    const bool folder = IEquals(tok(2), "<DIR>");
    if (!folder && !AllDigits(tok(2))) return false;
    e.name = std::string(line.substr(t[3].start));
    e.folder = folder;
    if (!folder) e.size = SizeOf(tok(2));
    return true;
}

// Gives entry the parsed entry e when its name can be taken. A name with its path: the part after the last "/".
// Nothing that could lead out of the folder remains, and "x.log", "./x.log" and "../x.log" all name x.log of the
// folder listed.
bool CheckedName(FtpEntry& e, FtpEntry& entry) {
    const size_t slash = e.name.rfind('/');
    if (slash != std::string::npos) e.name = e.name.substr(slash + 1);
    if (e.name.empty() || HasControlChar(e.name) || e.name.find('\\') != std::string::npos) return false;
    if (!e.folder && (e.name == "." || e.name == "..")) return false;   // a folder, whatever the line says
    entry = std::move(e);
    return true;
}

// The entries of a listing read by one of the line parsers. False when it has lines and not one of them can be
// read (blank lines, and the "total" line of a Unix listing, say nothing either way).
bool ReadListing(const std::string& listing, bool (*parse)(std::string_view, FtpEntry&),
                 std::vector<FtpEntry>& entries) {
    entries.clear();
    bool unread = false;
    for (const std::string& line : Split(listing, "\n")) {
        FtpEntry e;
        if (parse(line, e)) entries.push_back(std::move(e));
        else if (!Trim(ReplaceAll(line, "\r", "")).empty() && !StartsWith(LCase(line), "total ")) unread = true;
    }
    return !entries.empty() || !unread;
}

std::string EscapeSegment(CURL* curl, const std::string& segment) {
    const CurlApi* api = Curl();
    if (!api) return {};   // no request can be made without the library either
    char* escaped = api->easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
    std::string r = escaped ? escaped : "";
    api->free(escaped);
    return r;
}

// A new easy handle; nullptr without the library.
CURL* NewHandle() {
    const CurlApi* api = Curl();
    return api ? api->easy_init() : nullptr;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<FtpSession*>(user)->OnReplyLine(std::string_view(data, size * count));
    return size * count;
}

size_t ToString(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A download's local file and the bytes written into it.
struct FileSink {
    FILE* file;
    long long bytes = 0;
};

size_t ToFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const size_t written = std::fwrite(data, size, count, sink->file) * size;
    sink->bytes += static_cast<long long>(written);
    return written;
}

int OnTransferProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    return static_cast<FtpSession*>(user)->OnProgress(downloaded + uploaded) ? 0 : 1;
}

// The text of an upload, read from memory.
struct UploadSource {
    const std::string* data;
    size_t at = 0;
};

size_t FromText(char* data, size_t size, size_t count, void* user) {
    auto* src = static_cast<UploadSource*>(user);
    const size_t n = std::min(size * count, src->data->size() - src->at);
    std::memcpy(data, src->data->data() + src->at, n);
    src->at += n;
    return n;
}

// The longest wait while libcurl has no socket to wait on: it is then between two steps of its own (a data
// connection set up and not started yet), and goes on at its next call.
constexpr int kNoSocketWaitMs = 5;
// The longest wait on the sockets, so the progress callback is called at least this often.
constexpr int kSocketWaitMs = 1000;

// Whether libcurl has a socket to wait on now.
bool HasSocketToWaitOn(const CurlApi& api, CURLM* multi) {
    fd_set read, write, except;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_ZERO(&except);
    int highest = -1;
    return api.multi_fdset(multi, &read, &write, &except, &highest) == CURLM_OK && highest >= 0;
}

// Runs the request set up on the easy handle to its end, on the multi handle (where the connection stays for the
// next request). libcurl's own easy loop waits a full second where it has nothing to wait on; here that wait is a
// few milliseconds at most.
CURLcode RunTransfer(const CurlApi& api, CURLM* multi, CURL* easy) {
    if (api.multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT;
    for (int running = 1; running > 0;) {
        if (api.multi_perform(multi, &running) != CURLM_OK) break;
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = api.multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
            break;
        }
        const int waitMs = HasSocketToWaitOn(api, multi) ? kSocketWaitMs : kNoSocketWaitMs;
        if (api.multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
    }
    api.multi_remove_handle(multi, easy);
    return result;
}

// A reply that says the server does not know the command (or has it not for this argument).
bool IsUnknownCommandReply(int code) { return code == 500 || code == 502 || code == 504; }

// The code of a failed transfer.
long ErrorCodeOf(CURLcode rc, long responseCode) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return kFtpTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
        return kFtpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kFtpCannotConnect;
    case CURLE_URL_MALFORMAT:
        return kFtpBadAddress;
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return kFtpLocalFileError;
    default:
        break;
    }
    if (responseCode >= 400) return kFtpServerError;
    switch (rc) {
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        return kFtpConnectionAborted;
    default:
        return kFtpInternalError;
    }
}

} // namespace

// ---- listing lines and paths ----

bool ParseListLine(std::string_view line, FtpEntry& entry) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    const std::vector<Token> t = Tokens(line);
    if (t.empty()) return false;
    FtpEntry e;
    const bool parsed = IsUnixMode(line.substr(t[0].start, t[0].end - t[0].start)) ? ParseUnix(line, t, e)
                                                                                     : ParseDos(line, t, e);
    return parsed && CheckedName(e, entry);
}

bool ParseMlsdLine(std::string_view line, FtpEntry& entry) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    FtpEntry e;
    std::string type;
    for (const std::string& fact : Split(line.substr(0, space), ";")) {
        const size_t eq = fact.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = LCase(fact.substr(0, eq));
        if (name == "type") type = LCase(fact.substr(eq + 1));
        else if (name == "size") e.size = SizeOf(fact.substr(eq + 1));
    }
    if (type != "file" && type != "dir") return false;   // the folder itself, its parent, or nothing said
    e.folder = type == "dir";
    if (e.folder) e.size = -1;
    e.name = std::string(line.substr(space + 1));
    return CheckedName(e, entry);
}

std::string ResolveRemotePath(const std::string& base, const std::string& path) {
    std::vector<std::string> parts;
    const std::string whole = StartsWith(path, "/") ? path : base + "/" + path;
    for (const std::string& p : Split(whole, "/")) {
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    std::string r;
    for (const std::string& p : parts) r += "/" + p;
    return r.empty() ? "/" : r;
}

// ---- the session ----

struct FtpSession::Request {
    std::string url;
    bool nobody = false;
    std::vector<std::string> quote;
    std::string* text = nullptr;     // the answer, into memory
    FileSink* out = nullptr;         // or into a file
    const std::string* upload = nullptr;   // an upload in text mode, lines ended by LF
    bool sizeAsked = false;          // a file the server says is not there fails with kFtpNoSuchFile
    const char* listCommand = nullptr;   // the listing's command in place of LIST
    bool timeAsked = false;          // the file's time of last change (MDTM) too
};

FtpSession::FtpSession() = default;   // the handle (and the library) comes with the first request

FtpSession::~FtpSession() { Close(); }

bool FtpSession::Fail(long code) {
    lastError_ = code;
    return false;
}

void FtpSession::Close() {
    // A handle means the library is there. The multi handle goes first: it closes the connection (QUIT).
    if (multi_) Curl()->multi_cleanup(static_cast<CURLM*>(multi_));
    if (curl_) Curl()->easy_cleanup(static_cast<CURL*>(curl_));
    multi_ = nullptr;
    curl_ = nullptr;
    connected_ = false;
}

void FtpSession::OnReplyLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::string text(line);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    text = MaskSecret(text, site_.password);
    progressAt_ = std::chrono::steady_clock::now();   // the server answered: the request goes on
    const bool numbered = text.size() >= 4 && AllDigits(std::string_view(text).substr(0, 3)) &&
                          (text[3] == ' ' || text[3] == '-');
    const int code = numbered ? std::stoi(text.substr(0, 3)) : 0;
    if (pendingCode_ != 0) {
        // Inside a multi-line reply: it ends at the line that repeats its number followed by a blank.
        if (code == pendingCode_ && text[3] == ' ') {
            replyCode_ = pendingCode_;
            replyText_ = Trim(pendingText_ + " " + text.substr(4));
            pendingCode_ = 0;
        } else {
            pendingText_ += " " + Trim(numbered ? text.substr(4) : text);
        }
        return;
    }
    if (!numbered) return;   // not a server reply
    if (text[3] == '-') {
        pendingCode_ = code;
        pendingText_ = text.substr(4);
        return;
    }
    replyCode_ = code;
    replyText_ = text.substr(4);
}

bool FtpSession::OnProgress(long long moved) {
    const auto now = std::chrono::steady_clock::now();
    if (moved - progressBytes_ >= kFtpStallBytes) {
        progressAt_ = now;
        progressBytes_ = moved;
        return true;
    }
    const int seconds = site_.stallSeconds > 0 ? site_.stallSeconds : 60;
    if (now - progressAt_ < std::chrono::seconds(seconds)) return true;
    stalled_ = true;
    return false;
}

std::string FtpSession::Url(const std::string& absolutePath, bool folder) const {
    // "%2F" makes the path absolute; with no CWD done, every command names the full path.
    std::string url = base_ + "/%2F";
    bool first = true;
    for (const std::string& part : Split(absolutePath, "/")) {
        if (part.empty()) continue;
        url += (first ? "" : "/") + EscapeSegment(static_cast<CURL*>(curl_), part);
        first = false;
    }
    if (folder) url += "/";
    return url;
}

bool FtpSession::Perform(Request& r) {
    if (!Open()) return false;
    CURL* c = static_cast<CURL*>(curl_);
    const CurlApi& api = *Curl();   // a handle means the library is there
    // A reset keeps the open connection, so the next request reuses it without a new login.
    api.easy_reset(c);
    api.easy_setopt(c, CURLOPT_URL, r.url.c_str());
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!site_.login.empty()) {
        api.easy_setopt(c, CURLOPT_USERNAME, site_.login.c_str());
        api.easy_setopt(c, CURLOPT_PASSWORD, site_.password.c_str());
    }
    api.easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    if (site_.active) api.easy_setopt(c, CURLOPT_FTPPORT, "-");
    const long timeout = site_.timeoutSeconds > 0 ? site_.timeoutSeconds : 30;
    api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    api.easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    api.easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, timeout * 1000);
    // A stalled transfer is told by its progress over the whole stall time (libcurl's own low-speed check looks
    // at the last few seconds only, so a trickle of a few bytes now and then would pass it for ever).
    progressAt_ = std::chrono::steady_clock::now();
    progressBytes_ = 0;
    stalled_ = false;
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, this);
    api.easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    api.easy_setopt(c, CURLOPT_HEADERDATA, this);

    struct curl_slist* quote = nullptr;
    for (const std::string& q : r.quote) quote = api.slist_append(quote, q.c_str());
    if (quote) api.easy_setopt(c, CURLOPT_QUOTE, quote);
    if (r.nobody) api.easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (r.listCommand) api.easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.listCommand);
    if (r.timeAsked) api.easy_setopt(c, CURLOPT_FILETIME, 1L);
    if (r.text) {
        api.easy_setopt(c, CURLOPT_WRITEFUNCTION, ToString);
        api.easy_setopt(c, CURLOPT_WRITEDATA, r.text);
    }
    if (r.out) {
        api.easy_setopt(c, CURLOPT_WRITEFUNCTION, ToFile);
        api.easy_setopt(c, CURLOPT_WRITEDATA, r.out);
    }
    UploadSource source{r.upload};
    if (r.upload) {
        // Text mode: libcurl sends every LF as CR LF, the line end of an FTP text transfer.
        api.easy_setopt(c, CURLOPT_UPLOAD, 1L);
        api.easy_setopt(c, CURLOPT_TRANSFERTEXT, 1L);
        api.easy_setopt(c, CURLOPT_READFUNCTION, FromText);
        api.easy_setopt(c, CURLOPT_READDATA, &source);
    }
    pendingCode_ = 0;
    const CURLcode rc = RunTransfer(api, static_cast<CURLM*>(multi_), c);
    api.slist_free_all(quote);
    if (rc == CURLE_OK) {
        lastError_ = 0;
        return true;
    }
    if (stalled_) return Fail(kFtpTimeout);
    if (r.sizeAsked && rc == CURLE_REMOTE_FILE_NOT_FOUND) return Fail(kFtpNoSuchFile);
    long response = 0;
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    return Fail(ErrorCodeOf(rc, response));
}

bool FtpSession::Quote(const std::string& command) {
    Request r;
    r.url = base_ + "/";
    r.nobody = true;
    r.quote.push_back(command);
    return Perform(r);
}

bool FtpSession::Connect(const FtpSite& site) {
    if (connected_) Close();
    site_ = site;
    cwd_ = "/";
    std::string host = site.server;
    const bool bracketed = StartsWith(host, "[") && EndsWith(host, "]");
    for (char c : bracketed ? host.substr(1, host.size() - 2) : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == ':';
        if (!ok) return Fail(kFtpBadAddress);
    }
    if (host.empty() || site.port < 0 || site.port > 65535) return Fail(kFtpBadAddress);
    if (HasControlChar(site.login) || HasControlChar(site.password)) return Fail(kFtpBadAddress);
    if (!bracketed && host.find(':') != std::string::npos) host = "[" + host + "]";
    base_ = "ftp://" + host + ":" + std::to_string(site.port == 0 ? 21 : site.port);

    // The login is checked now: a request without a transfer logs in and reads the folder the user starts in.
    Request r;
    r.url = base_ + "/";
    r.nobody = true;
    if (!Perform(r)) return false;
    char* entry = nullptr;
    Curl()->easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_FTP_ENTRY_PATH, &entry);
    if (entry && StartsWith(entry, "/")) cwd_ = ResolveRemotePath("/", entry);
    connected_ = true;
    return true;
}

bool FtpSession::ChangeDir(const std::string& folder) {
    if (HasControlChar(folder)) return Fail(kFtpBadAddress);
    const std::string target = ResolveRemotePath(cwd_, folder);
    if (!Quote("CWD " + target)) return false;
    cwd_ = target;
    return true;
}

bool FtpSession::List(const std::string& folder, const char* command, std::string& listing) {
    listing.clear();
    Request r;
    r.url = Url(folder, true);
    r.text = &listing;
    r.listCommand = command;
    if (!Perform(r)) return false;
    // libcurl takes a 450 reply to a listing for an empty folder; it is a refusal (for now) like any other.
    return replyCode_ >= 400 ? Fail(kFtpServerError) : true;
}

bool FtpSession::Find(const std::string& search, std::vector<FtpEntry>& entries) {
    entries.clear();
    if (HasControlChar(search)) return Fail(kFtpBadAddress);
    const size_t slash = search.rfind('/');
    const std::string folder = slash == std::string::npos ? cwd_ : ResolveRemotePath(cwd_, search.substr(0, slash + 1));
    std::string pattern = slash == std::string::npos ? search : search.substr(slash + 1);
    if (pattern.empty()) pattern = "*";
    std::string listing;
    if (!List(folder, nullptr, listing)) return false;
    std::vector<FtpEntry> listed;
    if (!ReadListing(listing, ParseListLine, listed)) {
        // A listing in a form not known here: the machine-readable listing, where the server has one. Only a
        // server that does not know MLSD leaves the folder unreadable; any other failure of it (a refusal for now,
        // no such folder, a broken connection) is the failure of this listing.
        if (!List(folder, "MLSD", listing))
            return lastError_ == kFtpServerError && IsUnknownCommandReply(replyCode_) ? Fail(kFtpUnreadableListing)
                                                                                      : false;
        if (!ReadListing(listing, ParseMlsdLine, listed)) return Fail(kFtpUnreadableListing);
    }
    for (FtpEntry& e : listed)
        if (WildcardMatch(pattern, e.name)) entries.push_back(std::move(e));
    return entries.empty() ? Fail(kFtpNoMoreFiles) : true;
}

std::string FtpSession::AbsolutePath(const std::string& remote) const { return ResolveRemotePath(cwd_, remote); }

bool FtpSession::Get(const std::string& remote, const std::string& local, long long listedSize) {
    if (HasControlChar(remote)) return Fail(kFtpBadAddress);
    FileSink out{std::fopen(local.c_str(), "wb")};
    if (!out.file) return Fail(kFtpLocalFileError);
    Request r;
    r.url = Url(AbsolutePath(remote), false);
    r.out = &out;
    bool ok = Perform(r);
    if (ok) {
        // A server without SIZE that ends the transfer early still says "226": the file's size is the judge.
        curl_off_t reported = -1;
        Curl()->easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reported);
        if (out.bytes < std::max<long long>(listedSize, reported)) ok = Fail(kFtpConnectionAborted);
    }
    const bool closed = std::fclose(out.file) == 0;
    if (ok && !closed) ok = Fail(kFtpLocalFileError);
    if (!ok) std::remove(local.c_str());
    return ok;
}

bool FtpSession::Put(const std::string& local, const std::string& remote) {
    if (HasControlChar(remote)) return Fail(kFtpBadAddress);
    std::string text;
    if (!ReadFileBytes(local, text)) return Fail(kFtpLocalFileError);
    text = ReplaceAll(text, "\r\n", "\n");   // the page's CR LF would go out as CR CR LF
    Request r;
    r.url = Url(ResolveRemotePath(cwd_, remote), false);
    r.upload = &text;
    return Perform(r);
}

bool FtpSession::Delete(const std::string& remote) {
    if (HasControlChar(remote)) return Fail(kFtpBadAddress);
    return Quote("DELE " + ResolveRemotePath(cwd_, remote));
}

bool FtpSession::Rename(const std::string& from, const std::string& to) {
    if (HasControlChar(from) || HasControlChar(to)) return Fail(kFtpBadAddress);
    Request r;
    r.url = base_ + "/";
    r.nobody = true;
    r.quote = {"RNFR " + ResolveRemotePath(cwd_, from), "RNTO " + ResolveRemotePath(cwd_, to)};
    return Perform(r);
}

bool FtpSession::Exists(const std::string& remote) {
    long long size = -1, changed = -1;
    return FileFacts(remote, size, changed, false);
}

bool FtpSession::FileFacts(const std::string& remote, long long& size, long long& changed, bool timeAsked) {
    if (HasControlChar(remote)) return Fail(kFtpBadAddress);
    Request r;
    r.url = Url(AbsolutePath(remote), false);
    r.nobody = true;   // SIZE (and MDTM), no transfer
    r.sizeAsked = true;
    r.timeAsked = timeAsked;
    std::string said;   // the size as header lines, not wanted
    r.text = &said;
    if (!Perform(r)) return false;
    // A server without SIZE lets the request pass without a size: it cannot be told.
    curl_off_t bytes = -1, time = -1;
    Curl()->easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &bytes);
    if (timeAsked) Curl()->easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_FILETIME_T, &time);
    size = bytes;
    changed = time;
    return bytes >= 0 ? true : Fail(kFtpServerError);
}

void FtpSession::DeleteIfPresent(const std::string& remote) {
    // "*": a refusal (no such file) neither fails the request nor ends the connection.
    if (!HasControlChar(remote)) Quote("*DELE " + ResolveRemotePath(cwd_, remote));
}

bool FtpSession::Open() {
    if (!curl_) curl_ = NewHandle();
    if (curl_ && !multi_) multi_ = Curl()->multi_init();
    return curl_ && multi_ ? true : Fail(kFtpInternalError);
}

} // namespace hm
