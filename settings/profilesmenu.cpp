// The Profiles menu.
#include "settings/profilesmenu.h"

#include <functional>
#include <memory>

#include "base/console.h"
#include "base/core.h"
#include "dbtab/dbmode.h"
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

namespace {

constexpr const char* kProfilesTitle = "Profiles";

// Loads a profile as the current one and shows its database on the database tab, as a start with it does. A style
// window loaded for another profile is unloaded: its choices were made for that profile's header. Only one that
// was open is said to be closed (start-up loads it hidden).
void SwitchToProfile(App& app, const std::string& name) {
    ForgetDatabaseSelection(app);
    StyleForm& style = app.Style;
    if (style.loaded && style.tag != name) {
        if (style.visible)
            WriteConsole(app, "The style window of the profile " + style.tag + " is closed : the profile " + name +
                                  " is loaded");
        style.Unload();
    }
    app.frmMain.tag = name;
    LoadProfile(app, name, false);
    ShowProfileDatabase(app);
    MarkProfileUnchanged(app);
}

// While the window is locked (a job or another locked operation runs) the menu does nothing: the job works to its
// end with the profile, database and output folder it started with. The view greys the menu out; a click that
// reaches the model all the same is said on the console.
bool RefusedWhileLocked(App& app, const std::string& what) {
    if (app.UiEnabled) return false;
    WriteConsole(app, what + " : not while a job runs, the profile " + ProfileNameInUse(app) + " stays in use");
    return true;
}

// A pick of the profile in use reloads it from its file. With changes not saved, that undoes them: asked first,
// No (the default button, and the automatic answer) keeps them.
bool ReloadConfirmed(App& app, const std::string& name) {
    const std::string file = ProfileFilePath(app, name);
    if (!ProfileChanged(app)) {
        WriteConsole(app, "Profile " + name + " loaded again from " + file);
        return true;
    }
    const std::string prompt = "The profile " + name + " has changes that are not saved.\r\nUndo them and load " +
                               name + " again from " + file + " ?";
    if (ShowMessage(app, prompt, vbYesNo | vbDefaultButton2, kProfilesTitle) != vbYes) {
        WriteConsole(app, "Profile " + name + " not loaded again : the changes not saved stay in the window");
        return false;
    }
    WriteConsole(app, "Profile " + name + " loaded again from " + file + " : the changes not saved are undone");
    return true;
}

// Runs a save of the profile name and says where it went; false when a file could not be written (the save has
// said which).
bool SaveAndSay(App& app, const std::function<bool()>& save, const std::string& name) {
    if (!save()) return false;
    WriteConsole(app, "Profile " + name + " saved in " + ProfileFilePath(app, name));
    return true;
}

// Saves the profile being left before another is loaded, as closing the window does, so that no edit is lost
// on the way. False when it could not be saved: the other profile is then not loaded, and the edits stay.
bool SaveBeforeLeaving(App& app, const std::string& next) {
    const std::string current = ProfileNameInUse(app);
    if (SaveAndSay(app, [&app] { return SaveCurrentProfile(app); }, current)) return true;
    const std::string why = "The profile " + current + " could not be saved, so the profile " + next +
                            " is not loaded : the changes stay in the window";
    WriteConsole(app, why);
    ShowMessage(app, why + ".", vbOKOnly, kProfilesTitle);
    return false;
}

// "Save as ..." under the name of a profile that exists replaces its settings, database, log list, output folder,
// schedule and header with those of the window: asked first, No (the default button, and the automatic answer)
// leaves every file of that profile as it is.
bool ReplaceConfirmed(App& app, const std::string& name) {
    if (!IsRegularFile(ProfileFilePath(app, name))) return true;
    if (ShowMessage(app, "The profile " + name + " exists. Replace it ?", vbYesNo | vbDefaultButton2,
                    "Save profile as") == vbYes)
        return true;
    WriteConsole(app, "Profile " + name + " not saved : the profile " + name + " exists and stays as it was");
    return false;
}

} // namespace

void mnuFilesList_Click(App& app, int index) {
    MainForm& f = app.frmMain;
    if (index < 1 || index >= static_cast<int>(f.mnuFilesList.size())) return;
    std::string name = f.mnuFilesList[index]->caption;   // the items may be rebuilt by the load
    if (RefusedWhileLocked(app, "Profile " + name)) return;
    if (name != f.tag) {
        if (!SaveBeforeLeaving(app, name)) return;
    } else if (!ReloadConfirmed(app, name)) {
        return;
    }
    for (size_t i = 1; i < f.mnuFilesList.size(); ++i) f.mnuFilesList[i]->setChecked(false);
    f.mnuFilesList[index]->setChecked(true);
    SwitchToProfile(app, name);
}

void save_Click(App& app) {
    MainForm& f = app.frmMain;
    const std::string name = f.tag;
    if (RefusedWhileLocked(app, "Save")) return;
    if (!Blank(name)) SaveAndSay(app, [&app, &name] { return SaveProfile(app, name); }, name);
    ShowArchiveFolder(app);
}

void saveas_Click(App& app) {
    if (RefusedWhileLocked(app, "Save as ...")) return;
    std::string name = app.host.InputBox("Profile name", "Save profile as", "");
    if (!Blank(name)) {
        if (!IsPlainProfileName(name)) {
            ShowMessage(app, "A profile name cannot hold \"/\", \"\\\" or \"..\": " + name, vbOKOnly,
                        "Save profile as");
        } else if (ReplaceConfirmed(app, name)) {
            const std::string header = app.HeaderFile, footer = app.FooterFile;
            app.HeaderFile = HeaderFilePath(app, name);
            app.FooterFile = FooterFilePath(app, name);
            if (SaveAndSay(app, [&app, &name] { return SaveProfile(app, name); }, name)) {
                SwitchToProfile(app, name);
            } else {
                // Not written: the settings stay in the window under the current name (and its header and footer
                // files), rather than be replaced by the defaults of a profile that is not there.
                app.HeaderFile = header;
                app.FooterFile = footer;
            }
        }
    }
    RefreshProfilesMenu(app);
}

} // namespace hm
