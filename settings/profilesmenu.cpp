// The Profiles menu.
#include "settings/profilesmenu.h"

#include <memory>

#include "base/console.h"
#include "base/core.h"
#include "settings/profile.h"

namespace hm {

namespace {

bool Blank(const std::string& s) { return ReplaceAll(s, " ", "").empty(); }

// Tells the view that the menu's items changed.
void MenuChanged(App& app) { app.frmMain.profiles.changed(); }

} // namespace

bool IsPlainProfileName(const std::string& name) {
    if (Blank(name) || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

void ClearProfilesMenu(App& app) {
    MainForm& f = app.frmMain;
    f.mnuFilesList[0]->setVisible(true);
    if (f.mnuFilesList.size() > 1) {
        f.mnuFilesList.resize(1);
        MenuChanged(app);
    }
    ShowArchiveFolder(app);
}

void RefreshProfilesMenu(App& app) {
    MainForm& f = app.frmMain;
    ClearProfilesMenu(app);
    f.CountFile.setPath(app.AppPath + "/profiles/");
    const std::vector<std::string> files = f.CountFile.items;
    for (const std::string& file : files) {
        if (!EndsWith(file, ".ini")) continue;   // the extension in lower case exactly
        auto item = std::make_unique<MenuItem>();
        int index = static_cast<int>(f.mnuFilesList.size());
        item->name = "mnuFilesList(" + std::to_string(index) + ")";
        item->index = index;
        item->container = &f.profiles;
        item->form = &f;
        item->caption = file.substr(0, file.size() - 4);
        item->checked = item->caption == f.tag;
        item->Click = [&app, index] { mnuFilesList_Click(app, index); };
        f.mnuFilesList.push_back(std::move(item));
    }
    f.mnuFilesList[0]->setVisible(true);
    MenuChanged(app);
    ShowArchiveFolder(app);
}

void mnuFilesList_Click(App& app, int index) {
    MainForm& f = app.frmMain;
    if (index < 1 || index >= static_cast<int>(f.mnuFilesList.size())) return;
    for (size_t i = 1; i < f.mnuFilesList.size(); ++i) f.mnuFilesList[i]->setChecked(false);
    f.mnuFilesList[index]->setChecked(true);
    std::string name = f.mnuFilesList[index]->caption;   // the items may be rebuilt by the load
    f.tag = name;
    LoadProfile(app, name, false);
}

void save_Click(App& app) {
    MainForm& f = app.frmMain;
    if (!Blank(f.tag)) SaveProfile(app, f.tag);
    ShowArchiveFolder(app);
}

void saveas_Click(App& app) {
    MainForm& f = app.frmMain;
    std::string name = app.host.InputBox("Profile name", "Save profile as", "");
    if (!Blank(name)) {
        if (!IsPlainProfileName(name)) {
            ShowMessage(app, "A profile name cannot hold \"/\", \"\\\" or \"..\": " + name, vbOKOnly,
                        "Save profile as");
        } else {
            app.HeaderFile = HeaderFilePath(app, name);
            app.FooterFile = FooterFilePath(app, name);
            SaveProfile(app, name);
            f.tag = name;
            LoadProfile(app, name, false);
        }
    }
    RefreshProfilesMenu(app);
}

} // namespace hm
