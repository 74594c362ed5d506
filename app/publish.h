// Publishing the pages of a page step that succeeded: to a local output folder (staged whole on the output's file
// system, flushed, then renamed over the live names) or by FTP; the list of the pages published in an output
// folder, kept with the site; and the record of the sites whose pages are behind their database.
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;

// What the pages of a site show: the state of the database they were made from (its change stamp, read before the
// skill step and the page step) and the fingerprint of the settings that shaped them (PageSettingsFingerprint).
struct SiteRecord {
    std::string stamp, settings;   // settings: a fingerprint, or kSkillsNotComputed
    bool Known() const { return !stamp.empty() && !settings.empty(); }
    bool operator==(const SiteRecord&) const = default;
};

// What Re-run records as the settings of its pages when they rank by skills that no Compile computed for the
// database and the settings they show: the next Compile runs the skill step and makes them again.
inline constexpr const char* kSkillsNotComputed = "skills-of-earlier-settings";

// How Re-run's publishing differs from the job's, and what the pages show.
struct PublishOptions {
    bool yieldAfterClearing = true;   // one yield after "Clearing output folder : OK"
    bool fileListLines = true;        // the "Getting file list" console lines
    SiteRecord shows;                 // recorded with the site once every page went out (none when not Known)
};

// The list, in the output folder, of the pages the program published there. Stale pages are removed only when it
// names them; a site published without it (by an older version) loses no page.
inline constexpr const char* kPublishedListName = ".hollowmere-pages";
// A file in the output folder under the name of a page, that the published list does not name, is the admin's
// own: before the page takes its name it is kept beside it as the page's name, this mark and a number (the first
// free one from 1: "index.html.hollowmere-kept-1"). The list never names it, so the program never removes it.
inline constexpr const char* kKeptFileMark = ".hollowmere-kept-";
std::string KeptFileName(const std::string& page, int number);
// The staging folders the local publishing makes in the output folder: this prefix and a unique ending, made anew
// by each publishing (an entry of that name it did not make is never used).
inline constexpr const char* kStagingPrefix = ".publishing-";
// The list of the pages a staging folder holds, written into it once every page is staged and on the disk: only a
// staging folder holding it is ever published.
inline constexpr const char* kStagedListName = ".staged-pages";

// A folder the publishing may fill: not a file system root, not AppPath, not a data folder of the program nor a
// folder inside one.
bool IsSafeOutputFolder(const App& app, const std::string& folder);
// Why IsSafeOutputFolder refuses a folder ("it is the program folder" ...); empty for a folder it takes.
std::string OutputFolderRefusal(const App& app, const std::string& folder);
// A folder IsSafeOutputFolder refuses: the console line "Invalid output path", then a line naming the folder, why
// it is refused and where to choose another (console and warnings), and for a person's own click a box saying the
// same.
void ReportUnsafeOutputFolder(App& app, const std::string& folder);

// An output path left empty (a profile without the output folder's key, a first start): the console line
// "Invalid output path", then a line that says what is missing and where to choose it (console and warnings), and
// for a person's own click a box saying the same.
void ReportNoOutputFolder(App& app);

// Removes the pages (and unfinished writes) a page step, a publishing or a kill left in temp, so that what the next
// page step leaves there is its own page set and nothing else. Throws when one cannot be removed.
void ClearTempPages(App& app);

// The local publishing of the pages in temp. The pages are staged in a folder of the program's own inside the
// output folder (temp itself, renamed, where it holds nothing but the pages and lies on the output's file system;
// else moved or copied page by page), flushed, listed, and renamed over their live names; the pages the published
// list names that the new set lacks are then removed; a file under a page's name that the list does not name is
// first kept beside it (kKeptFileMark), never replaced. A page whose live name cannot be replaced (a folder) stops
// the publishing before any page goes live; a page that cannot be staged leaves every page in temp and the site as
// it was; both are reported ("Moving files : FAILED, ..."). Refuses ("Invalid output path") a folder that
// IsSafeOutputFolder refuses. True when every page went live.
[[nodiscard]] bool PublishToOutputFolder(App& app);
[[nodiscard]] bool PublishToOutputFolder(App& app, const PublishOptions& options);

// Publishes the pages in temp by the chosen output (local folder or FTP site); when every page went out, the site
// is no longer behind its database, and it records what its pages show (options.shows): a local site in its
// published list, an FTP site in the program folder's kPublishedSitesFile. True when every page went out.
[[nodiscard]] bool PublishPages(App& app, const PublishOptions& options);

// The record of the FTP sites' pages, one line per site (its output server, port, login and folder): what the last
// upload that went through from this program folder showed, followed by a line per page it sent with the size the
// server's listing gave it after the upload (-1 where that listing did not show the page).
inline constexpr const char* kPublishedSitesFile = "PublishedSites.txt";

// Whether the site of the current settings shows what pages made now would show (`now`): its record says so, the
// record is not one of Re-run's over skills no Compile computed, and the pages are there as they were published. A
// local site: no publishing under way, and every page its list names still has the size and the modification time
// it had when it went live. An FTP site: one listing of its folder (a connection of its own) shows every page its
// record names, with the size it had after the upload where the server gives sizes.
enum class SiteCheck {
    UpToDate,
    BehindDatabase,      // no record, or one of another state of the database (or `now` not known)
    BehindSettings,      // a record of other settings
    SkillsNotComputed,   // made by Re-run over skills no Compile computed for its database and settings
    PagesMissing,        // a publishing under way, a page gone (or its folder, over FTP), or no page list to check
    PagesChanged,        // a page of another size (or, locally, another modification time)
    Unchecked,           // the FTP site could not be listed (reported on the console)
};
SiteCheck CheckSite(App& app, const SiteRecord& now);
// What the site of the current settings records that its pages show (not Known without a record).
SiteRecord SiteShows(const App& app);

// A publishing of the output folder that a kill or a power cut cut short: from a staging folder that was listed
// whole, its remaining pages go live and the stale pages go (the site is then the new one); a staging folder cut
// short while it was filled is removed (the site is still the old one). Only the staging folder the published list
// names is looked at, and only when it is a real folder. A page that cannot go live is reported ("Finishing the
// publishing : FAILED, ...") and ends an unattended run with status 1.
void FinishInterruptedPublishing(App& app, const std::string& outputFolder);

// Whether the site of the current settings (the database Datapath published to the chosen output) is behind its
// database: its pages were not published since the database last changed. Kept in the program folder's
// Unpublished.txt, one line per site, so that each profile's site is followed on its own.
bool SiteIsBehind(const App& app);
// Records the site of the current settings as behind its database, or no longer behind. The record is on the disk
// when this returns; throws when it cannot be written.
void MarkSiteBehind(App& app, bool behind);

} // namespace hm
