// The banned and authorised player-name lists.
#include "settings/namelists.h"

#include "base/console.h"
#include "base/core.h"
#include "base/dbwait.h"
#include "base/names.h"
#include "pages/filters.h"
#include "settings/defaultheader.h"
#include "store/db.h"

namespace hm {

namespace {

constexpr const char* kBanTitle = "Banned names";
constexpr int kBannedShown = 5;   // the players a ban question names; the others are counted

// "Alan, Dan, Ann and 6 more".
std::string FirstNames(const BannedPlayers& found) {
    std::string names;
    for (const std::string& name : found.first) names += (names.empty() ? "" : ", ") + name;
    const long long more = found.count - static_cast<long long>(found.first.size());
    return more > 0 ? names + " and " + std::to_string(more) + " more" : names;
}

// A banned name deletes its players for good at the next Compile (a counted log is never counted again, so they
// do not come back): when it matches players of the database in use, or that database cannot be read to say,
// the user is asked first, No the default button. No adds nothing and says so.
bool BanConfirmed(App& app, const std::string& entry) {
    const std::string& path = app.frmMain.Datapath.text;
    if (!IsRegularFile(path)) return true;   // no database in use: nobody to delete
    BannedPlayers found;
    std::string unread;
    // A database another program holds locked is waited for through the window, as every read of the window's.
    DatabaseWaitScope waits(app, "the count of the players the banned name matches");
    try {
        Db db(path);
        found = PlayersBannedBy(app, db, entry, kBannedShown);
    } catch (const DbError& e) {
        unread = e.Description();
    } catch (const std::exception& e) {
        unread = e.what();
    }
    std::string prompt;
    if (!unread.empty())
        prompt = "The banned name \"" + entry + "\" deletes for good, at the next Compile, every player whose name "
                 "contains it; the database " + path + " could not be read to name them (" + unread + ").";
    else if (found.count > 0)
        prompt = "The banned name \"" + entry + "\" matches " + PlayerCount(found.count) + " of the database " + path +
                 ": " + FirstNames(found) + ".\r\nThe next Compile deletes " +
                 (found.count == 1 ? "this player" : "these players") + " for good.";
    else
        return true;
    if (ShowMessage(app, prompt + "\r\nBan \"" + entry + "\"?", vbYesNo | vbDefaultButton2, kBanTitle) == vbYes)
        return true;
    WriteConsole(app, std::string(kBanTitle) + " : cancelled, \"" + entry + "\" is not added");
    return false;
}

void LoadList(ListBox& list, const std::string& file) {
    std::string content;
    if (!ReadFileBytes(file, content)) return;
    list.addItems(ReadNameListLines(content));   // one change for the view, however long the list
}

void SaveList(App& app, const ListBox& list, const std::string& file) {
    if (!WriteFileAtomic(file, JoinCrLf(list.items))) ReportWriteFailure(app, file);
}

// Add: a non-empty box's text, unchanged, becomes the list's last entry; the file is rewritten, the box emptied.
// confirmed, when given, may refuse the name first (the box keeps it then).
void AddName(App& app, TextBox& box, ListBox& list, void (*save)(App&),
             bool (*confirmed)(App&, const std::string&) = nullptr) {
    if (box.text.empty()) return;
    if (confirmed && !confirmed(app, box.text)) return;
    list.addItem(box.text);
    save(app);
    box.setText("");
}

// Remove: the selected entry, if any, leaves the list (nothing stays selected); the file is rewritten always.
void RemoveName(App& app, ListBox& list, void (*save)(App&)) {
    if (list.listIndex >= 0 && list.listIndex < list.count()) {
        list.removeItem(list.listIndex);
        list.setListIndex(-1);
    }
    save(app);
}

} // namespace

std::string BanListFile(const App& app) { return app.Folder("config") + "/banned.cfg"; }
std::string FilterListFile(const App& app) { return app.Folder("config") + "/filter.cfg"; }

std::vector<std::string> ReadNameListLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
        if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
    }
    return lines;
}

void LoadNameLists(App& app) {
    LoadList(app.frmMain.ListBan, BanListFile(app));
    LoadList(app.frmMain.ListFilter, FilterListFile(app));
}

void SaveBanList(App& app) { SaveList(app, app.frmMain.ListBan, BanListFile(app)); }
void SaveFilterList(App& app) { SaveList(app, app.frmMain.ListFilter, FilterListFile(app)); }

void AddBan_Click(App& app) { AddName(app, app.frmMain.NewBan, app.frmMain.ListBan, SaveBanList, BanConfirmed); }
void DelBan_Click(App& app) { RemoveName(app, app.frmMain.ListBan, SaveBanList); }
void AddFilter_Click(App& app) { AddName(app, app.frmMain.NewFilter, app.frmMain.ListFilter, SaveFilterList); }
void delFilter_Click(App& app) { RemoveName(app, app.frmMain.ListFilter, SaveFilterList); }

} // namespace hm
