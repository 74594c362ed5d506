// The banned and authorised player-name lists.
#include "settings/namelists.h"

#include "base/core.h"
#include "settings/defaultheader.h"

namespace hm {

namespace {

void LoadList(ListBox& list, const std::string& file) {
    std::string content;
    if (!ReadFileBytes(file, content)) return;
    list.addItems(ReadNameListLines(content));   // one change for the view, however long the list
}

void SaveList(App& app, const ListBox& list, const std::string& file) {
    if (!WriteFileAtomic(file, JoinCrLf(list.items))) ReportWriteFailure(app, file);
}

// Add: a non-empty box's text, unchanged, becomes the list's last entry; the file is rewritten, the box emptied.
void AddName(App& app, TextBox& box, ListBox& list, void (*save)(App&)) {
    if (box.text.empty()) return;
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

void AddBan_Click(App& app) { AddName(app, app.frmMain.NewBan, app.frmMain.ListBan, SaveBanList); }
void DelBan_Click(App& app) { RemoveName(app, app.frmMain.ListBan, SaveBanList); }
void AddFilter_Click(App& app) { AddName(app, app.frmMain.NewFilter, app.frmMain.ListFilter, SaveFilterList); }
void delFilter_Click(App& app) { RemoveName(app, app.frmMain.ListFilter, SaveFilterList); }

} // namespace hm
