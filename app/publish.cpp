// Publishing the pages: the local output folder (staging, the published list, the finish of a cut-short
// publishing), the choice between it and FTP, and the record of the sites behind their database.
#include "app/publish.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "app/compile.h"
#include "app/startup.h"
#include "base/console.h"
#include "base/core.h"
#include "base/flushbehind.h"
#include "base/logmove.h"
#include "base/textutil.h"
#include "pages/pagewriter.h"
#include "remote/ftpupload.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

// A folder in the comparable form: absolute, links resolved as far as the folder exists, no trailing "/".
fs::path Comparable(const std::string& folder) {
    std::error_code ec;
    const fs::path abs = fs::absolute(folder, ec);
    fs::path p = fs::weakly_canonical(abs, ec);
    if (ec) p = abs.lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

bool IsInside(const fs::path& p, const fs::path& folder) {
    auto [f, q] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
    return f == folder.end();
}

// The entry itself, never what a link points to.
fs::file_type EntryType(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

// Lines of a list file, without their line ends.
std::vector<std::string> ListLines(const std::string& content) {
    std::vector<std::string> lines = Split(content, "\n");
    for (std::string& line : lines)
        if (EndsWith(line, "\r")) line.pop_back();
    return lines;
}

// Reads a list file the program wrote: only a regular file (never through a link); empty when there is none.
std::string ReadOwnFile(const std::string& path) {
    std::string content;
    if (EntryType(path) != fs::file_type::regular || !ReadFileBytes(path, content)) content.clear();
    return content;
}

// Writes a list file whole and, unless `flush` is false, puts it on the disk before its caller goes on. The
// temporary file is made anew (a link of its name is replaced, never followed).
bool WriteOwnFile(const std::string& path, const std::string& content, bool flush = true) {
    return flush ? WriteFileDurable(path, content, FileAccess::OwnerOnly)
                 : WriteFileAtomic(path, content, FileAccess::OwnerOnly);
}

// A published page as it was once it went live: its size and modification time (nanoseconds since the epoch).
struct PageState {
    long long size = -1, mtimeNs = 0;
    bool operator==(const PageState&) const = default;
};
using PageStates = std::map<std::string, PageState>;

// The state of a page in the output folder; none when it is not a regular file (never through a link).
std::optional<PageState> StateOfPage(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return PageState{static_cast<long long>(st.st_size), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// The published list of an output folder: the pages published there, while a publishing is under way its staging
// folder, and once one went through what its pages show and each page's state then.
struct PublishedList {
    std::vector<std::string> pages;
    std::string staging;   // a name inside the output folder, or empty
    SiteRecord shows;      // none while a publishing is under way
    PageStates seen;       // read with `shows`: the pages as they went live
};

constexpr std::string_view kPageLine = "page ", kStagingLine = "staging ", kShowsLine = "shows ",
                           kSeenLine = "seen ";

// "<size> <mtime> <name>" of a seen line, or of an FTP site's page line ("<size> <name>", mtime left out).
std::optional<std::pair<std::string, PageState>> ParsePageState(std::string_view text, bool withTime) {
    PageState state;
    for (long long* number : {&state.size, &state.mtimeNs}) {
        if (number == &state.mtimeNs && !withTime) break;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
        if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return std::nullopt;
        text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
    }
    if (!IsPageName(text)) return std::nullopt;
    return std::make_pair(std::string(text), state);
}

// A record as one line's text: the stamp and the fingerprint, each of hexadecimal digits, one blank between them.
std::string RecordText(const SiteRecord& r) { return r.stamp + " " + r.settings; }
SiteRecord ParseRecord(std::string_view text) {
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {};
    return {std::string(text.substr(0, blank)), std::string(text.substr(blank + 1))};
}

PublishedList ReadPublishedList(const std::string& out) {
    PublishedList list;
    for (const std::string& line : ListLines(ReadOwnFile(out + kPublishedListName))) {
        if (StartsWith(line, kPageLine) && IsPageName(line.substr(kPageLine.size())))
            list.pages.push_back(line.substr(kPageLine.size()));
        else if (StartsWith(line, kStagingLine) && StartsWith(line.substr(kStagingLine.size()), kStagingPrefix) &&
                 line.find('/') == std::string::npos)
            list.staging = line.substr(kStagingLine.size());
        else if (StartsWith(line, kShowsLine))
            list.shows = ParseRecord(std::string_view(line).substr(kShowsLine.size()));
        else if (StartsWith(line, kSeenLine))
            if (auto page = ParsePageState(std::string_view(line).substr(kSeenLine.size()), true))
                list.seen.insert(std::move(*page));
    }
    return list;
}

// The state of each page that is in the folder now.
PageStates StatesOfPages(const std::string& out, const std::vector<std::string>& pages) {
    PageStates states;
    for (const std::string& page : pages)
        if (const std::optional<PageState> state = StateOfPage(out + page)) states[page] = *state;
    return states;
}

// Writes the list. With what the pages show, each page's state now goes with it (the pages just went live, or are
// the ones a publishing that failed left as they were).
bool WritePublishedList(const std::string& out, const PublishedList& list, bool flush = true) {
    std::string text = "# The pages Hollowmere published in this folder; it removes no page this list does not "
                       "name.\n";
    if (!list.staging.empty()) text += std::string(kStagingLine) + list.staging + "\n";
    if (list.shows.Known()) text += std::string(kShowsLine) + RecordText(list.shows) + "\n";
    for (const std::string& page : list.pages) text += std::string(kPageLine) + page + "\n";
    if (list.shows.Known())
        for (const auto& [page, state] : StatesOfPages(out, list.pages))
            text += std::string(kSeenLine) + std::to_string(state.size) + " " + std::to_string(state.mtimeNs) + " " +
                    page + "\n";
    return WriteOwnFile(out + kPublishedListName, text, flush);
}

// The pages a staging folder was filled with; none when it was cut short before every page was in it.
std::optional<std::vector<std::string>> ReadStagedList(const std::string& stage) {
    const std::string path = stage + kStagedListName;
    if (EntryType(path) != fs::file_type::regular) return std::nullopt;
    std::vector<std::string> pages;
    for (const std::string& line : ListLines(ReadOwnFile(path)))
        if (IsPageName(line)) pages.push_back(line);
    if (pages.empty()) return std::nullopt;   // a page set is never empty: not a list this program wrote
    return pages;
}

bool WriteStagedList(const std::string& stage, const std::vector<std::string>& pages) {
    std::string text;
    for (const std::string& page : pages) text += page + "\n";
    return WriteOwnFile(stage + kStagedListName, text);
}

// A name for a new staging folder: the prefix and six random letters or digits.
std::string NewStagingName() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = kStagingPrefix;
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    return name;
}

// A new staging folder of the program's own in the output folder, named in the published list before it is made,
// so that a kill at any moment leaves no staging folder the next run does not know of (a named one that was never
// made is dropped from the list by the next run). While the pages change, the list records nothing of what they
// show. Its name, or "" when it cannot be made or listed (reported).
std::string MakeStagingFolder(App& app, const std::string& out, const PublishedList& listed) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NewStagingName();
        if (EntryType(out + name) != fs::file_type::not_found) continue;
        if (!WritePublishedList(out, {listed.pages, name, {}, {}})) {
            ReportLine(app, "Unable to write the list of the published pages in " + out + " : " +
                                std::strerror(errno));
            return "";
        }
        if (::mkdir((out + name).c_str(), 0700) == 0) return name;
        if (errno == EEXIST) continue;   // made by someone else meanwhile, so never ours: the next name is listed
        ReportLine(app, "Unable to copy the pages to " + out + " : " + std::strerror(errno));
        (void)WritePublishedList(out, listed);
        return "";
    }
    ReportLine(app, "Unable to copy the pages to " + out + " : no free name for a staging folder");
    return "";
}

// Removes a staging folder and what it holds (links inside are removed, never followed); only a real folder.
void RemoveStagingFolder(const std::string& stage) {
    const std::string folder = stage.substr(0, stage.size() - 1);
    std::error_code ec;
    if (EntryType(folder) == fs::file_type::directory) fs::remove_all(folder, ec);
}

// Removes the pages the published list names that the new set lacks: regular files only.
void RemoveStalePages(const std::string& out, const std::vector<std::string>& listed,
                      const std::vector<std::string>& pages) {
    const std::unordered_set<std::string> keep(pages.begin(), pages.end());
    for (const std::string& page : listed) {
        if (keep.count(page) || EntryType(out + page) != fs::file_type::regular) continue;
        std::error_code ec;
        fs::remove(out + page, ec);
    }
}

// Moves a file the program did not write out of the way of the page of its name, to a name of its own beside it
// (KeptFileName, the first number that no file has: none is ever replaced), and says so on the console and in the
// warnings. False, reported, when it cannot be moved: the page then does not go live.
bool KeepAdminsFile(App& app, const std::string& out, const std::string& page) {
    std::error_code ec;
    for (int n = 1; n <= 1000; ++n) {
        const std::string kept = KeptFileName(page, n);
        if (MoveWithoutReplacing(out + page, out + kept, ec)) {
            ReportLine(app, "The file " + page + " in " + out + " was not written by Hollowmere : it is kept as " +
                                kept);
            return true;
        }
        if (ec != std::errc::file_exists) break;
    }
    const std::string why = ec == std::errc::file_exists ? "no free name" : ec.message();
    ReportLine(app, "Unable to keep the file " + page + " in " + out + ", which Hollowmere did not write : " + why +
                        ", so the page " + page + " is not published");
    return false;
}

// Puts the staged pages live: each renamed over its live name (`renamed` hears of each, by its index, and whether
// it went live), the stale pages removed, the folder flushed, the published list rewritten, the staging folder
// removed. A file (or link) under a page's name that the published list does not name is not the program's: it is
// kept (KeepAdminsFile) before the page takes its name. A page that could not go live is reported and kept its old
// page; the stale pages go all the same. When every page went live, the list ends with what they show (`shows`,
// when known). Returns the number of pages that did not go live.
size_t GoLive(App& app, const std::string& out, const std::string& stage, const std::vector<std::string>& pages,
              const std::vector<std::string>& listed, const std::string& stagingName, const SiteRecord& shows = {},
              const std::function<void(size_t, bool)>& renamed = {}) {
    const std::unordered_set<std::string> ours(listed.begin(), listed.end());
    std::unordered_set<std::string> failed;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string& page = pages[i];
        if (EntryType(stage + page) != fs::file_type::regular) continue;   // live already (a cut-short finish)
        std::error_code ec;
        // A folder of that name is not moved: the page cannot replace it, and it is reported below.
        const fs::file_type live = EntryType(out + page);
        const bool admins = !ours.count(page) && live != fs::file_type::not_found && live != fs::file_type::directory;
        if (admins && !KeepAdminsFile(app, out, page)) {
            failed.insert(page);
            if (renamed) renamed(i, false);
            IncBar(app);
            continue;
        }
        fs::rename(stage + page, out + page, ec);
        if (ec) {
            failed.insert(page);
            ReportLine(app, "Unable to copy " + page + " to " + out + " : " + ec.message());
        }
        if (renamed) renamed(i, !ec);
        IncBar(app);
    }
    RemoveStalePages(out, listed, pages);
    (void)SyncFileSystem(out);   // the renames; a failure here leaves each page whole, old or new
    // The list names the new set before the staging folder goes, so that no moment leaves a live page unlisted;
    // a page that did not go live stays listed only when it was ours before.
    PublishedList now{{}, stagingName, {}, {}};
    for (const std::string& page : pages)
        if (!failed.count(page) || ours.count(page)) now.pages.push_back(page);
    (void)WritePublishedList(out, now);
    // Then the staging folder goes, and the list loses its staging line (lost in a power cut, the next run drops
    // the line of a staging folder that is gone).
    RemoveStagingFolder(stage);
    now.staging.clear();
    if (failed.empty()) now.shows = shows;
    (void)WritePublishedList(out, now, false);
    return failed.size();
}

// ---- the pages in temp ----

// A page on its way from temp to the live site: moved into the staging folder by a rename where temp and the
// output share a file system (the page is written once), copied where they do not (temp then keeps its copy
// until the page is live).
struct StagedPage {
    std::string name;
    bool copied = false;
};

// Moves a file by a rename, or by a copy (replacing a file of that name) where the two folders lie on different
// file systems; true when it was copied (the source is then still there).
bool MoveOrCopy(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return false;
    ec.clear();
    CopyFileBytes(from, to, true, ec);
    return true;
}

// Puts a staged page back where publishing found it: a moved page returns to temp, a copy is dropped.
void UnstagePage(const std::string& temp, const std::string& stage, const StagedPage& page) {
    std::error_code ec;
    if (page.copied) fs::remove(stage + page.name, ec);
    else fs::rename(stage + page.name, temp + page.name, ec);
}

// Moves temp as a whole onto the (empty) staging folder (one rename where there would be one per page) and makes
// temp anew, where temp is a real folder that holds the pages to publish and nothing else, and lies on the
// output's file system. False, with nothing changed, where it cannot: then the pages go one by one.
bool StageTempFolder(const std::string& temp, const std::string& stage, const std::vector<std::string>& pages) {
    const std::string from = temp.substr(0, temp.size() - 1), to = stage.substr(0, stage.size() - 1);
    if (EntryType(from) != fs::file_type::directory) return false;
    std::error_code ec;
    size_t entries = 0;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        if (EntryType(it->path().string()) != fs::file_type::regular) return false;   // a folder or link stays
        ++entries;
    }
    if (ec || entries != pages.size()) return false;
    fs::rename(from, to, ec);
    if (ec) return false;
    if (fs::create_directory(from, to, ec) && !ec) return true;
    fs::rename(to, from, ec);   // temp could not be made anew: the pages go back
    (void)fs::create_directory(to, ec);
    return false;
}

// Moves (or copies) every page of temp into the staging folder, puts them on the disk and lists them there.
// Empty (each failure reported) when a page could not be staged: then every page is back in temp.
std::optional<std::vector<StagedPage>> StagePages(App& app, const std::string& temp, const std::string& stage,
                                                  const std::string& out, const std::vector<std::string>& pages) {
    std::vector<StagedPage> staged;
    staged.reserve(pages.size());
    bool ok = true;
    if (StageTempFolder(temp, stage, pages)) {
        for (const std::string& page : pages) staged.push_back(StagedPage{page});
    } else {
        for (const std::string& page : pages) {
            std::error_code ec;
            StagedPage p{page};
            p.copied = MoveOrCopy(temp + page, stage + page, ec);
            if (ec) {
                ok = false;
                ReportLine(app, "Unable to copy " + page + " to " + out + " : " + ec.message());
                break;
            }
            staged.push_back(std::move(p));
        }
    }
    // Every page on the disk first, then the list that says the set is whole.
    if (ok && !SyncFileSystem(stage)) {
        ReportLine(app, "Unable to flush the pages staged in " + stage + " : " + std::strerror(errno));
        ok = false;
    }
    if (ok && !WriteStagedList(stage, pages)) {
        ReportLine(app, "Unable to write the list of the pages staged in " + stage + " : " + std::strerror(errno));
        ok = false;
    }
    if (ok) return staged;
    for (const StagedPage& page : staged) UnstagePage(temp, stage, page);
    return std::nullopt;
}

// The pages of the new set whose live name cannot be replaced by a page (a folder holds it).
std::vector<std::string> UnreplaceablePages(const std::string& out, const std::vector<std::string>& pages) {
    std::vector<std::string> blocked;
    for (const std::string& page : pages)
        if (EntryType(out + page) == fs::file_type::directory) blocked.push_back(page);
    return blocked;
}

// The end of a publishing that left pages in temp.
bool PublishingFailed(App& app, size_t left, const std::string& temp) {
    ReportLine(app, "Moving files : FAILED, " + std::to_string(left) + " file(s) left in " + temp);
    Zero_Bar(app);
    return false;
}

// ---- the sites behind their database ----

std::string UnpublishedPath(const App& app) { return app.AppPath + "/Unpublished.txt"; }

// The site of the current settings, as one line: the database and the output (folder, or FTP site and folder).
std::string SiteLine(const App& app) {
    const MainForm& f = app.frmMain;
    const std::string output = f.OutStatToLocal.value
                                   ? "local " + WithSlash(f.Output_Path.text)
                                   : "ftp " + f.outputserver.text + ":" + f.UploadPort.text + " " + f.Output_Path.text;
    return SafeFileStem(f.Datapath.text + "\n" + output);
}

// The lines of one of the program's own records, the empty ones left out (none without the file).
std::vector<std::string> RecordLines(const std::string& path) {
    std::vector<std::string> lines;
    for (std::string& line : ListLines(ReadOwnFile(path)))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> UnpublishedSites(const App& app) { return RecordLines(UnpublishedPath(app)); }

// ---- what the FTP sites show ----

std::string PublishedSitesPath(const App& app) { return app.AppPath + "/" + kPublishedSitesFile; }

// The FTP site of the current settings, as one word: whatever database it was filled from.
std::string FtpSiteWord(const App& app) {
    const MainForm& f = app.frmMain;
    return SafeFileStem("ftp " + f.outputserver.text + ":" + f.UploadPort.text + " " + f.outputlogin.text + " " +
                        f.Output_Path.text);
}

// The lines of the record: the site's word, then what its pages show; after it the site's page lines, the word,
// "page ", the size (-1: not known, the page was not seen in the listing after the upload) and the page's name.
std::vector<std::string> PublishedSiteLines(const App& app) { return RecordLines(PublishedSitesPath(app)); }

constexpr std::string_view kFtpPageLine = "page ";

// What the FTP site of the current settings shows, and the pages it was sent with their sizes.
struct RecordedFtpSite {
    SiteRecord shows;
    PageStates pages;
};

RecordedFtpSite FtpSiteRecord(const App& app) {
    const std::string prefix = FtpSiteWord(app) + " ";
    RecordedFtpSite site;
    for (const std::string& line : PublishedSiteLines(app)) {
        if (!StartsWith(line, prefix)) continue;
        const std::string_view rest = std::string_view(line).substr(prefix.size());
        if (!StartsWith(rest, kFtpPageLine)) site.shows = ParseRecord(rest);
        else if (auto page = ParsePageState(rest.substr(kFtpPageLine.size()), false)) site.pages.insert(*page);
    }
    return site;
}

// The sizes a listing gives its files, by name (-1: not given).
std::map<std::string, long long> ListedSizes(const std::vector<FtpEntry>& files) {
    std::map<std::string, long long> sizes;
    for (const FtpEntry& e : files) sizes[e.name] = e.size;
    return sizes;
}

// The pages sent, each with the size the listing after the upload gave it. A page that listing did not show (no
// listing, or one cut short) is sent and not seen: it stays with an unknown size (-1), so that the next check
// looks for it again.
PageStates SentPages(const std::vector<std::string>& pages, const std::vector<FtpEntry>& listed) {
    PageStates sent;
    const std::map<std::string, long long> sizes = ListedSizes(listed);
    for (const std::string& page : pages) {
        const auto it = sizes.find(page);
        sent[page] = PageState{it == sizes.end() ? -1 : it->second, 0};
    }
    return sent;
}

// Records what the FTP site of the current settings shows now and the pages sent (nothing known: the site's lines
// go). A record that cannot be written costs the next run a page step, never a page: it is not reported.
void RecordFtpSite(const App& app, const SiteRecord& shows, const PageStates& pages) {
    const std::string prefix = FtpSiteWord(app) + " ";
    std::string text;
    for (const std::string& line : PublishedSiteLines(app))
        if (!StartsWith(line, prefix)) text += line + "\n";
    if (shows.Known()) {
        text += prefix + RecordText(shows) + "\n";
        for (const auto& [page, state] : pages)
            text += prefix + std::string(kFtpPageLine) + std::to_string(state.size) + " " + page + "\n";
    }
    (void)WriteOwnFile(PublishedSitesPath(app), text, false);
}

// Whether the pages an FTP site was sent are still there, by one listing of its folder.
SiteCheck CheckFtpPages(App& app, const PageStates& sent) {
    if (sent.empty()) return SiteCheck::PagesMissing;   // nothing to look for: a record of an older version
    std::vector<FtpEntry> files;
    const OutputListing listing = ListOutputFolder(app, files);
    if (listing == OutputListing::Failed) return SiteCheck::Unchecked;
    if (listing == OutputListing::FolderMissing) return SiteCheck::PagesMissing;
    if (listing == OutputListing::Unreadable) {
        // Sending every page again would not make the listing any more readable at the next run.
        WriteConsole(app, "The listing of the FTP folder " + app.frmMain.Output_Path.text +
                              " cannot be read, the published pages are taken to be as they were sent");
        return SiteCheck::UpToDate;
    }
    const std::map<std::string, long long> sizes = ListedSizes(files);
    bool changed = false;
    for (const auto& [page, state] : sent) {
        const auto it = sizes.find(page);
        if (it == sizes.end()) return SiteCheck::PagesMissing;
        if (state.size >= 0 && it->second >= 0 && it->second != state.size) changed = true;
    }
    return changed ? SiteCheck::PagesChanged : SiteCheck::UpToDate;
}

// Whether the pages of a local site are there as they went live.
SiteCheck CheckLocalPages(const std::string& out, const PublishedList& list) {
    if (!list.staging.empty() || list.pages.empty()) return SiteCheck::PagesMissing;
    bool changed = false;
    for (const std::string& page : list.pages) {
        const std::optional<PageState> state = StateOfPage(out + page);
        if (!state) return SiteCheck::PagesMissing;
        const auto seen = list.seen.find(page);
        if (seen == list.seen.end() || !(seen->second == *state)) changed = true;
    }
    return changed ? SiteCheck::PagesChanged : SiteCheck::UpToDate;
}

} // namespace

std::string OutputFolderRefusal(const App& app, const std::string& folder) {
    if (folder.empty() || folder.front() != '/')   // a relative folder would be the working folder
        return "it is not a full path (one that starts with \"/\")";
    const fs::path p = Comparable(folder);
    if (p == p.root_path()) return "it is the root of the file system";
    if (p == Comparable(app.AppPath)) return "it is the program folder";
    for (const std::string& name : DataFolders())
        if (IsInside(p, Comparable(app.Folder(name.c_str())))) return "it is in the program's " + name + " folder";
    return "";
}

std::string KeptFileName(const std::string& page, int number) {
    return page + kKeptFileMark + std::to_string(number);
}

bool IsSafeOutputFolder(const App& app, const std::string& folder) {
    return OutputFolderRefusal(app, folder).empty();
}

void ReportUnsafeOutputFolder(App& app, const std::string& folder) {
    WriteConsole(app, "Invalid output path");
    const std::string line = "The output folder " + folder + " cannot take the pages, nothing is published : " +
                             OutputFolderRefusal(app, folder) +
                             "; choose another in \"Output on local hard drive\" on the Output Folder tab";
    ReportWhatToDo(app, line, "Invalid output path\r\n" + line, "");
}

void ReportNoOutputFolder(App& app) {
    WriteConsole(app, "Invalid output path");
    ReportWhatToDo(app,
                   "No output folder is set, nothing is published : choose one in \"Output on local hard drive\" on "
                   "the Output Folder tab",
                   "Invalid output path\r\nNo output folder is set: choose one in \"Output on local hard drive\" on "
                   "the Output Folder tab.",
                   "");
}

void ClearTempPages(App& app) {
    const std::string temp = app.Folder("temp") + "/";
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!EndsWith(LCase(name), ".html") && !EndsWith(name, kUnfinishedWriteSuffix)) continue;
        if (EntryType(temp + name) == fs::file_type::directory) continue;
        std::error_code removeEc;
        fs::remove(temp + name, removeEc);
        if (removeEc) throw std::runtime_error("Unable to delete " + temp + name + " : " + removeEc.message());
    }
}

bool PublishToOutputFolder(App& app) { return PublishToOutputFolder(app, PublishOptions{}); }

bool PublishToOutputFolder(App& app, const PublishOptions& options) {
    MainForm& f = app.frmMain;
    WriteConsole(app, "Clearing output folder");
    if (!EndsWith(f.Output_Path.text, "/")) f.Output_Path.setText(f.Output_Path.text + "/");
    const std::string out = f.Output_Path.text;
    if (!IsSafeOutputFolder(app, out)) {
        ReportUnsafeOutputFolder(app, out);
        return false;
    }
    // The old pages stay live until the new ones replace them; those no longer produced go at the end.
    WriteConsole(app, "Clearing output folder : OK");
    if (options.yieldAfterClearing) app.host.DoEvents();

    const std::string temp = app.Folder("temp") + "/";
    if (options.fileListLines) WriteConsole(app, "Getting file list");
    const std::vector<std::string> pages = PagesInTemp(app);
    if (options.fileListLines) WriteConsole(app, "Getting file list : OK");

    WriteConsole(app, "Moving files");
    SetBarMax(app, static_cast<long>(pages.size()));
    FinishInterruptedPublishing(app, out);
    if (pages.empty()) {   // a page step always makes pages: an empty set would only empty the site
        ReportLine(app, "No page to publish in " + temp);
        return PublishingFailed(app, 0, temp);
    }
    // A page that cannot go live stops the publishing before any page does.
    const std::vector<std::string> blocked = UnreplaceablePages(out, pages);
    for (const std::string& page : blocked)
        ReportLine(app, "Unable to copy " + page + " to " + out + " : " + std::strerror(EISDIR));
    if (!blocked.empty()) return PublishingFailed(app, pages.size(), temp);

    // Every page is first put whole onto the output's own file system, in a folder of the program's own, then
    // renamed over its live name, so a reader, a kill or a full disk never meets a half-written page.
    std::error_code ec;
    fs::create_directories(out, ec);
    const PublishedList listed = ReadPublishedList(out);
    const std::string stagingName = MakeStagingFolder(app, out, listed);
    if (stagingName.empty()) return PublishingFailed(app, pages.size(), temp);
    const std::string stage = out + stagingName + "/";
    const std::optional<std::vector<StagedPage>> staged = StagePages(app, temp, stage, out, pages);
    if (!staged) {
        RemoveStagingFolder(stage);
        (void)WritePublishedList(out, {listed.pages, "", listed.shows, {}});   // the site is as it was
        return PublishingFailed(app, pages.size(), temp);
    }
    // A page that did not go live goes back to temp; a copy that did is no longer needed there.
    const size_t failed = GoLive(app, out, stage, pages, listed.pages, stagingName, options.shows,
                                 [&](size_t i, bool live) {
        const StagedPage& page = (*staged)[i];
        if (!live) UnstagePage(temp, stage, page);
        else if (page.copied) fs::remove(temp + page.name, ec);
    });
    if (failed > 0) return PublishingFailed(app, failed, temp);
    WriteConsole(app, "Moving files : OK");
    Zero_Bar(app);
    WriteConsole(app, "Processing finished.");
    return true;
}

void FinishInterruptedPublishing(App& app, const std::string& outputFolder) {
    const std::string out = WithSlash(outputFolder);
    PublishedList listed = ReadPublishedList(out);
    if (listed.staging.empty()) return;
    const std::string stage = out + listed.staging + "/";
    const std::string stagingName = listed.staging;
    listed.staging.clear();
    // Only the program's own staging folder: a real folder (a link or a file of that name is left alone).
    const bool folder = EntryType(stage.substr(0, stage.size() - 1)) == fs::file_type::directory;
    const std::optional<std::vector<std::string>> staged = folder ? ReadStagedList(stage) : std::nullopt;
    if (!staged) {
        // Cut short before the set was whole: no page of it went live, the site is the old one.
        if (folder) RemoveStagingFolder(stage);
        (void)WritePublishedList(out, listed);
        return;
    }
    WriteConsole(app, "Finishing the publishing cut short in " + out);
    const size_t failed = GoLive(app, out, stage, *staged, listed.pages, stagingName);
    if (failed > 0) {
        ReportLine(app, "Finishing the publishing : FAILED, " + std::to_string(failed) +
                            " page(s) kept their old version");
        NoteJobFailure(app);
    }
}

bool PublishPages(App& app, const PublishOptions& options) {
    if (app.frmMain.OutStatToLocal.value) {
        if (!PublishToOutputFolder(app, options)) return false;
    } else {
        const std::vector<std::string> pages = PagesInTemp(app);
        std::vector<FtpEntry> listed;
        if (!UploadStatFiles(app, &listed)) return false;
        RecordFtpSite(app, options.shows, SentPages(pages, listed));
    }
    MarkSiteBehind(app, false);
    return true;
}

SiteRecord SiteShows(const App& app) {
    if (!app.frmMain.OutStatToLocal.value) return FtpSiteRecord(app).shows;
    return ReadPublishedList(WithSlash(app.frmMain.Output_Path.text)).shows;
}

SiteCheck CheckSite(App& app, const SiteRecord& now) {
    if (!now.Known()) return SiteCheck::BehindDatabase;
    const std::string out = WithSlash(app.frmMain.Output_Path.text);
    const bool local = app.frmMain.OutStatToLocal.value;
    const PublishedList list = local ? ReadPublishedList(out) : PublishedList{};
    const RecordedFtpSite ftp = local ? RecordedFtpSite{} : FtpSiteRecord(app);
    const SiteRecord& shown = local ? list.shows : ftp.shows;
    if (shown.stamp != now.stamp) return SiteCheck::BehindDatabase;
    if (shown.settings == kSkillsNotComputed) return SiteCheck::SkillsNotComputed;
    if (shown.settings != now.settings) return SiteCheck::BehindSettings;
    return local ? CheckLocalPages(out, list) : CheckFtpPages(app, ftp.pages);
}

bool SiteIsBehind(const App& app) {
    const std::vector<std::string> sites = UnpublishedSites(app);
    return std::find(sites.begin(), sites.end(), SiteLine(app)) != sites.end();
}

void MarkSiteBehind(App& app, bool behind) {
    std::vector<std::string> sites = UnpublishedSites(app);
    const std::string site = SiteLine(app);
    const auto at = std::find(sites.begin(), sites.end(), site);
    if ((at != sites.end()) == behind) return;
    if (behind) sites.push_back(site);
    else sites.erase(at);
    std::string text;
    for (const std::string& line : sites) text += line + "\n";
    // A mark must be on the disk before the database changes; an unmark lost in a power cut costs one more page
    // step.
    if (!WriteOwnFile(UnpublishedPath(app), text, behind))
        throw std::runtime_error("Cannot write " + UnpublishedPath(app) + " : " + std::strerror(errno));
}

} // namespace hm
