// The small handlers of the main window's settings tabs.
#include "settings/mainsettings.h"

#include "base/console.h"
#include "base/core.h"
#include "settings/defaultheader.h"
#include "settings/logsource.h"

namespace hm {

namespace {

constexpr const char* kAddCss = "Add CSS";
constexpr const char* kRevertCss = "Revert CSS";

// A header or footer without a style block: on Yes the caption goes back to "Add CSS" and the default header is
// restored (box and file); on No nothing changes. The question does not say that the header goes also when it is
// asked for the footer, so a header of the user's own, as it stood before the click, is first kept beside its file;
// when that cannot be written, the header stays.
void AskRevertToDefault(App& app) {
    // Yes replaces the header: No is the button that Enter presses.
    if (ShowMessage(app, kStyleNotFoundQuestion, vbYesNo | vbDefaultButton2, kProgramTitle) != vbYes) return;
    MainForm& f = app.frmMain;
    const std::string& standard = DefaultHeaderText();
    if (f.HTML_Header.text != standard && f.savedHeader != standard &&
        !KeepPageTextBackup(app, app.HeaderFile, f.savedHeader))
        return;
    f.AddCSS.setCaption(kAddCss);
    WriteDefaultHeader(app);
}

// Saves the box's text, then puts the link in place of its style block. A text without a style block brings the
// question, unless the header already holds the link (put there by this click's header step, or earlier): the
// pages then have their style reference, and a footer without a style block is the usual case.
void SwapStyleBlock(App& app, TextBox& box, std::string& saved) {
    saved = box.text;
    std::string swapped;
    if (!ReplaceStyleBlock(box.text, swapped)) {
        if (!HoldsStyleReference(app.frmMain.HTML_Header.text)) AskRevertToDefault(app);
        return;
    }
    app.frmMain.AddCSS.setCaption(kRevertCss);
    box.setText(swapped);
}

} // namespace

void DigitKeyFilter(int& key) {
    if (key != 8 && (key < '0' || key > '9')) key = 0;
}

void ReRun_KeyPress(App&, int& key) { DigitKeyFilter(key); }

void SSMainTab_Click(App& app) {
    MainForm& f = app.frmMain;
    const std::string caption = f.SSMainTab.caption();
    if (caption == "Output Folder" || caption == "Log File") {
        // The frames follow the options chosen, and stay locked while a job runs.
        EnableSourceFrames(app);
        RefreshLocalLists(app);   // the logs and folders as they are now
    } else if (caption == "Game Server") {
        f.onlineframe.setVisible(f.GameServerRunning.value);
    } else if (caption != "Database" && caption != "Filters" && caption != "Awards" && caption != "Output Options") {
        AppendWarning(app, "SSMainTab_Click Case Else " + caption);
    }
}

void ImagePath_Validate(App& app) {
    TextBox& box = app.frmMain.ImagePath;
    std::string path = ReplaceAll(box.text, "\\", "/");
    if (!path.empty() && path.back() != '/') path += '/';
    box.setText(path);
}

bool HoldsStyleReference(const std::string& text) {
    return LCase(text).find(LCase(kStyleSheetLink)) != std::string::npos;
}

bool ReplaceStyleBlock(const std::string& text, std::string& result) {
    const std::string lower = LCase(text);
    const size_t open = lower.find("<style>");
    const size_t close = lower.find("</style>");
    if (open == std::string::npos || close == std::string::npos) return false;
    result = text.substr(0, open) + "\r\n" + kStyleSheetLink + "\r\n" + text.substr(close + 8);
    return true;
}

void AddCSS_Click(App& app) {
    MainForm& f = app.frmMain;
    if (f.AddCSS.caption != kAddCss) {
        // Edits made to the two boxes since the link went in are given up.
        f.AddCSS.setCaption(kAddCss);
        f.HTML_Header.setText(f.savedHeader);
        f.HTML_Footer.setText(f.savedFooter);
        return;
    }
    SwapStyleBlock(app, f.HTML_Header, f.savedHeader);
    SwapStyleBlock(app, f.HTML_Footer, f.savedFooter);
    if (f.AddCSS.caption == kRevertCss) WriteConsole(app, StyleSheetNeededLine(f.Output_Path.text));
}

std::string StyleSheetNeededLine(const std::string& outputFolder) {
    const std::string where = outputFolder.empty() ? "the output folder" : "the output folder " + outputFolder;
    return std::string("The pages now link the style sheet ") + kStyleSheetFile +
           ", which Hollowmere does not write : put that file into " + where + ", beside the pages";
}

void ListeLanguage_Click(App& app) { LoadLanguage(app, app.frmMain.ListeLanguage.text); }

void GameServerRunning_Click(App& app) { app.frmMain.onlineframe.setVisible(true); }
void GameServerNotRunning_Click(App& app) { app.frmMain.onlineframe.setVisible(false); }

void SaveCheck_Click(App& app) {
    MainForm& f = app.frmMain;
    f.IncludeProfileNameInArchive.setEnabled(f.SaveCheck.ticked());
    ShowArchiveFolder(app);
}

void IncludeProfileNameInArchive_Click(App& app) { ShowArchiveFolder(app); }

void FollowLoadedOptions(App& app) {
    MainForm& f = app.frmMain;
    f.onlineframe.setVisible(f.GameServerRunning.value);
    f.IncludeProfileNameInArchive.setEnabled(f.SaveCheck.ticked());
}

void WireMainSettingsHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.SSMainTab.Click = [&app](int) { SSMainTab_Click(app); };
    f.ReRun.KeyPress = [&app](int& key) { ReRun_KeyPress(app, key); };
    f.ImagePath.Validate = [&app] { ImagePath_Validate(app); };
    f.AddCSS.Click = [&app] { AddCSS_Click(app); };
    f.ListeLanguage.Click = [&app] { ListeLanguage_Click(app); };
    f.GameServerRunning.Click = [&app] { GameServerRunning_Click(app); };
    f.GameServerNotRunning.Click = [&app] { GameServerNotRunning_Click(app); };
    f.SaveCheck.Click = [&app] { SaveCheck_Click(app); };
    f.IncludeProfileNameInArchive.Click = [&app] { IncludeProfileNameInArchive_Click(app); };
}

} // namespace hm
