// The three windows as models: every control named as the program names it, with its initial state.
#include "base/forms.h"

namespace hm {

namespace {
// Sets all three fields on every call, so a call that passes only a value also resets the length
// limit to 0 and turns the digits-only flag off.
void text(TextBox& t, const std::string& v, int maxLen = 0, bool digits = false) {
    t.text = v;
    t.maxLength = maxLen;
    t.digitsOnly = digits;
}
}

// Registers every main-window control under the name the program uses for it, passing the frame or
// menu it belongs to where it has one; the blocks below follow the order of SSMainTab's captions.
MainForm::MainForm() {
    caption = "Hollowmere";
    // Menus
    reg(file, "file"); file.caption = "File";
    // Exit sits under File, and Save, Save as and the file list sit under Profiles, through the
    // parent passed to reg.
    reg(exit, "exit", &file); exit.caption = "Exit";
    reg(profiles, "profiles"); profiles.caption = "Profiles";
    reg(save, "save", &profiles); save.caption = "Save";
    reg(saveas, "saveas", &profiles); saveas.caption = "Save as ...";
    // The file list starts with one element, created before reg so the vector owns it; reg gets it
    // as element 0 of a control array, and its caption "-" makes it the separator that the header
    // names.
    mnuFilesList.push_back(std::make_unique<MenuItem>());
    reg(*mnuFilesList[0], "mnuFilesList", &profiles, 0);
    mnuFilesList[0]->caption = "-";

    reg(SSMainTab, "SSMainTab");
    // Seven captions, tab 0 to tab 6, in the same order as the blocks below.
    SSMainTab.captions = {"Database", "Log File", "Game Server", "Output Folder", "Filters", "Awards", "Output Options"};
    reg(ProgBar, "ProgBar"); ProgBar.min = 0; ProgBar.max = 100;
    // Starts hidden, as do CountFile, lbLocalLogFileList and onlineframe below.
    reg(StopWaiting, "StopWaiting"); StopWaiting.caption = "Stop waiting"; StopWaiting.visible = false;
    reg(LabDatabase, "LabDatabase"); LabDatabase.caption = "Database :";
    reg(Datapath, "Datapath");
    reg(lblLogFiles, "lblLogFiles"); lblLogFiles.caption = "Log files :";
    reg(AllLogFiles, "AllLogFiles");
    reg(lblOutputFolder, "lblOutputFolder"); lblOutputFolder.caption = "Output folder :";
    reg(Output_Path, "Output_Path");
    reg(GoButton, "GoButton"); GoButton.caption = "Compile";
    reg(TimeTaken, "TimeTaken"); TimeTaken.caption = "00:00";
    // Multi-line and left unlocked, unlike the locked figure boxes of the Database frame.
    reg(Consol, "Consol"); Consol.multiLine = true; Consol.locked = false;
    reg(Frame4, "Frame4"); Frame4.caption = "Scheduler";
    // The three scheduler arrays are registered as control arrays; each holds six elements, which
    // the loop below relies on.
    regArray(Autocheck, "Autocheck", &Frame4);
    regArray(autohour, "autohour", &Frame4);
    regArray(autominute, "autominute", &Frame4);
    // Every one of the six schedule slots starts at 12:00: hour "12" and minute "00", each limited
    // to two characters and to digits.
    for (int i = 0; i < 6; ++i) { text(autohour[i], "12", 2, true); text(autominute[i], "00", 2, true); }
    reg(Timer1, "Timer1"); Timer1.interval = 15000;
    reg(CountFile, "CountFile"); CountFile.visible = false;

    // Tab 0 "Database"
    reg(DataFrame, "DataFrame"); DataFrame.caption = "Database settings";
    // The two database choices are made one option group below, and neither is set true here; each
    // of the other four option groups of this window starts with one choice set.
    reg(optUseTempDb, "optUseTempDb", &DataFrame); optUseTempDb.caption = "Use a temporary database";
    reg(optUsePermDb, "optUsePermDb", &DataFrame); optUsePermDb.caption = "Save stats in a permanent database";
    optionGroup({&optUseTempDb, &optUsePermDb});
    reg(KeepTemp, "KeepTemp", &DataFrame); KeepTemp.caption = "Keep";
    // Lists only *.mdb files, the same extension as the default NewBase name.
    reg(lbDatabaseList, "lbDatabaseList", &DataFrame); lbDatabaseList.pattern = "*.mdb";
    reg(ModeFrame, "ModeFrame", &DataFrame); ModeFrame.caption = "Mode";
    reg(CleanupUnused, "CleanupUnused", &ModeFrame); CleanupUnused.caption = "Cleanup unused Maps/Games Types";
    reg(CorrectRoundCount1, "CorrectRoundCount1", &ModeFrame); CorrectRoundCount1.caption = "Adj round count";
    reg(AutoMergeByGuid, "AutoMergeByGuid", &ModeFrame); AutoMergeByGuid.caption = "Auto Merge By Guid";
    reg(cleanframe, "cleanframe", &DataFrame); cleanframe.caption = "Clean database";
    // Digits only, with no length limit passed; starts at 100.
    reg(ClearKill, "ClearKill", &cleanframe); text(ClearKill, "100", 0, true);
    ClearKill.toolTip = "This will make further import faster and reduce database size";
    // ClearDb starts disabled, as do Merge, autodetect, ExportToCSV, ReRun and DelAward below.
    reg(ClearDb, "ClearDb", &cleanframe); ClearDb.caption = "Clean db"; ClearDb.enabled = false;
    reg(data, "data", &DataFrame); data.caption = "Database";
    // Locked, as are the other three figure boxes; together they hold the figures of the database
    // that figuresOf names.
    reg(DbMaps, "DbMaps", &data); DbMaps.locked = true;
    reg(DbWeapon, "DbWeapon", &data); DbWeapon.locked = true;
    reg(Dbplayers, "Dbplayers", &data); Dbplayers.locked = true;
    reg(dbsize, "dbsize", &data); dbsize.locked = true;
    reg(mergeframe, "mergeframe", &DataFrame); mergeframe.caption = "Merge player stats";
    reg(Old_Name, "Old_Name", &mergeframe);
    reg(New_Name, "New_Name", &mergeframe);
    reg(Merge, "Merge", &mergeframe); Merge.caption = "Merge"; Merge.enabled = false;
    reg(CorrectRoundCount2, "CorrectRoundCount2", &mergeframe); CorrectRoundCount2.caption = "Adj round count";
    reg(autodetect, "autodetect", &mergeframe); autodetect.caption = "Autodetect"; autodetect.enabled = false;
    reg(AutodetectMethod, "AutodetectMethod", &mergeframe); AutodetectMethod.caption = "AutoDetect Method";
    reg(byname, "byname", &AutodetectMethod); byname.caption = "By name";
    // By GUID starts chosen in the autodetect method group.
    reg(byguid, "byguid", &AutodetectMethod); byguid.caption = "By GUID"; byguid.value = true;
    optionGroup({&byname, &byguid});
    reg(newframe, "newframe", &DataFrame); newframe.caption = "Create new database";
    reg(NewBase, "NewBase", &newframe); NewBase.text = "database.mdb";
    reg(CreateDB, "CreateDB", &newframe); CreateDB.caption = "Create new";
    reg(ExtractFrame, "ExtractFrame", &DataFrame); ExtractFrame.caption = "Extract stats from database";
    reg(IncludeHeaders, "IncludeHeaders", &ExtractFrame); IncludeHeaders.caption = "Include Headers";
    reg(ExportToCSV, "ExportToCSV", &ExtractFrame); ExportToCSV.caption = "Export To CSV"; ExportToCSV.enabled = false;
    reg(ReRun, "ReRun", &DataFrame); ReRun.caption = "Re-run"; ReRun.enabled = false;
    reg(btnAutoMerge, "btnAutoMerge", &DataFrame); btnAutoMerge.caption = "Auto Merge GUID";
    reg(CompactDb, "CompactDb", &DataFrame); CompactDb.caption = "Compact & Repair";
    reg(TotallyDeleteDatabase, "TotallyDeleteDatabase", &DataFrame); TotallyDeleteDatabase.caption = "Delete Database";

    // Tab 1 "Log File"
    reg(sourceframe, "sourceframe"); sourceframe.caption = "File source";
    reg(LogToRemote, "LogToRemote", &sourceframe); LogToRemote.caption = "Log file is on a remote FTP server";
    reg(LogToLocaL, "LogToLocaL", &sourceframe); LogToLocaL.caption = "Log file is on local hard drive";
    // The local log source starts chosen.
    LogToLocaL.value = true;
    optionGroup({&LogToRemote, &LogToLocaL});
    reg(remotelog, "remotelog"); remotelog.caption = "Remote log file";
    reg(logserver, "logserver", &remotelog); logserver.text = "0.0.0.0";
    // Port 21 by default; five digits are enough for every TCP port up to 65535.
    reg(DownloadPort, "DownloadPort", &remotelog); text(DownloadPort, "21", 5, true);
    reg(loglogin, "loglogin", &remotelog);
    // Typed characters are masked; outputpass and RconPassword below are set the same way.
    reg(logpass, "logpass", &remotelog); logpass.password = true;
    reg(UseActiveOnLog, "UseActiveOnLog", &remotelog); UseActiveOnLog.caption = "Use Active";
    reg(CDFirst, "CDFirst", &remotelog); CDFirst.caption = "CD 1st";
    reg(remotelogpath, "remotelogpath", &remotelog); remotelogpath.locked = true;
    reg(Logconnect, "Logconnect", &remotelog); Logconnect.caption = "Browse for log";
    reg(LogDirList, "LogDirList", &remotelog);
    reg(LogFileList, "LogFileList", &remotelog);
    reg(locallog, "locallog"); locallog.caption = "Local log file path";
    reg(lbLocalLogFileDrv, "lbLocalLogFileDrv", &locallog);
    reg(lbLocalLogFileDir, "lbLocalLogFileDir", &locallog);
    // The *.log file list stays hidden; Loglist, with a check box for each entry, is the visible
    // list of the local log frame.
    reg(lbLocalLogFileList, "lbLocalLogFileList", &locallog); lbLocalLogFileList.pattern = "*.log";
    lbLocalLogFileList.visible = false;
    reg(Loglist, "Loglist", &locallog); Loglist.hasCheckBoxes = true;
    // Check boxes take a numeric value (1 here, for both SaveCheck and DelCheck), while option
    // buttons take true or false.
    reg(SaveCheck, "SaveCheck"); SaveCheck.caption = "Archive log file"; SaveCheck.value = 1;
    reg(IncludeProfileNameInArchive, "IncludeProfileNameInArchive");
    IncludeProfileNameInArchive.caption = "Add profile name";
    reg(ProfileDirDisplay, "ProfileDirDisplay");
    reg(DelCheck, "DelCheck"); DelCheck.caption = "Delete log file"; DelCheck.value = 1;

    // Tab 2 "Game Server"
    reg(statusframe, "statusframe"); statusframe.caption = "Game server Status";
    reg(GameServerRunning, "GameServerRunning", &statusframe);
    GameServerRunning.caption = "Switch to temp map when trying to delete server log. (Use this for Window servers with their logs in use).";
    reg(GameServerNotRunning, "GameServerNotRunning", &statusframe);
    GameServerNotRunning.caption = "Don't switch to temp map when trying to delete server log. (Use this for logs the server no longer writes: a log still being written is kept, and deleted once nobody writes it).";
    // The "not running" behaviour starts chosen.
    GameServerNotRunning.value = true;
    optionGroup({&GameServerRunning, &GameServerNotRunning});
    // The online parameters frame starts hidden; OnlinePort inside it starts empty and is limited
    // to five digits.
    reg(onlineframe, "onlineframe"); onlineframe.caption = "Game server parameters"; onlineframe.visible = false;
    reg(OnlineAdress, "OnlineAdress", &onlineframe);
    reg(OnlinePort, "OnlinePort", &onlineframe); text(OnlinePort, "", 5, true);
    reg(RconPassword, "RconPassword", &onlineframe); RconPassword.password = true;
    reg(ServerMessage, "ServerMessage", &onlineframe);
    reg(RconCommand, "RconCommand", &onlineframe);
    reg(SendRconCommand, "SendRconCommand", &onlineframe); SendRconCommand.caption = "Send";
    reg(CheckServerStatus, "CheckServerStatus", &onlineframe); CheckServerStatus.caption = "Check server status";

    // Tab 3 "Output Folder"
    reg(outputframe, "outputframe"); outputframe.caption = "Output location";
    reg(OutStatToRemote, "OutStatToRemote", &outputframe); OutStatToRemote.caption = "Upload of stats files to FTP site";
    reg(OutStatToLocal, "OutStatToLocal", &outputframe); OutStatToLocal.caption = "Output stats files to local hard drive";
    OutStatToLocal.value = true;
    optionGroup({&OutStatToRemote, &OutStatToLocal});
    reg(FrameRemoteOutput, "FrameRemoteOutput"); FrameRemoteOutput.caption = "Remote output";
    reg(outputserver, "outputserver", &FrameRemoteOutput);
    reg(UploadPort, "UploadPort", &FrameRemoteOutput); text(UploadPort, "", 5, true);
    reg(outputlogin, "outputlogin", &FrameRemoteOutput);
    reg(outputpass, "outputpass", &FrameRemoteOutput); outputpass.password = true;
    reg(UseActiveOnOutput, "UseActiveOnOutput", &FrameRemoteOutput); UseActiveOnOutput.caption = "Use Active";
    // The remote output path starts at the root "/" and is locked.
    reg(RemoteOutputPath, "RemoteOutputPath", &FrameRemoteOutput); RemoteOutputPath.text = "/"; RemoteOutputPath.locked = true;
    reg(Outconnect, "Outconnect", &FrameRemoteOutput); Outconnect.caption = "Browse FTP";
    reg(OutDirList, "OutDirList", &FrameRemoteOutput);
    reg(OutFileList, "OutFileList", &FrameRemoteOutput);
    reg(FrameLocalOutput, "FrameLocalOutput"); FrameLocalOutput.caption = "Output on local hard drive";
    reg(lbOutToLocalDrv, "lbOutToLocalDrv", &FrameLocalOutput);
    reg(lbOutToLocalDir, "lbOutToLocalDir", &FrameLocalOutput);

    // Tab 4 "Filters"
    reg(FilterFrame, "FilterFrame"); FilterFrame.caption = "Filters";
    // Ranked starts at 1 with at most four digits; MinRoundsToRank also starts at 1 but has no
    // length limit passed.
    reg(Ranked, "Ranked", &FilterFrame); text(Ranked, "1", 4, true);
    reg(MinRoundsToRank, "MinRoundsToRank", &FilterFrame); text(MinRoundsToRank, "1", 0, true);
    // Set directly rather than through text(), so pruning gets neither a length limit nor the
    // digits-only flag here.
    reg(pruning, "pruning", &FilterFrame); pruning.text = "0";
    reg(BannedFrame, "BannedFrame", &FilterFrame); BannedFrame.caption = "Banned names filter";
    reg(ListBan, "ListBan", &BannedFrame);
    reg(NewBan, "NewBan", &BannedFrame);
    reg(AddBan, "AddBan", &BannedFrame); AddBan.caption = "Add";
    reg(DelBan, "DelBan", &BannedFrame); DelBan.caption = "Remove";
    reg(AuthorisedFrame, "AuthorisedFrame", &FilterFrame); AuthorisedFrame.caption = "Authorized names filter";
    reg(ListFilter, "ListFilter", &AuthorisedFrame);
    reg(NewFilter, "NewFilter", &AuthorisedFrame);
    reg(AddFilter, "AddFilter", &AuthorisedFrame); AddFilter.caption = "Add";
    reg(delFilter, "delFilter", &AuthorisedFrame); delFilter.caption = "Remove";

    // Tab 5 "Awards"
    reg(AwardsFrame, "AwardsFrame"); AwardsFrame.caption = "Awards";
    reg(AwardList, "AwardList", &AwardsFrame);
    reg(Frame5, "Frame5", &AwardsFrame); Frame5.caption = "Award details";
    // AwardNumber is a combo box whose text starts at "5"; no items are added to it here.
    reg(AwardNumber, "AwardNumber", &Frame5); AwardNumber.text = "5";
    reg(AwardTitle, "AwardTitle", &Frame5);
    reg(AwardText, "AwardText", &Frame5); AwardText.multiLine = true;
    reg(ListCriteria, "ListCriteria", &Frame5); ListCriteria.hasCheckBoxes = true;
    reg(AwardCriteria, "AwardCriteria", &Frame5);
    reg(AwardShowLessEq0Award, "AwardShowLessEq0Award", &Frame5); AwardShowLessEq0Award.caption = "Show <= 0 Award";
    reg(AwardSave, "AwardSave", &Frame5); AwardSave.caption = "Save";
    reg(DelAward, "DelAward", &Frame5); DelAward.caption = "Remove"; DelAward.enabled = false;
    reg(DefaultAwards, "DefaultAwards", &AwardsFrame); DefaultAwards.caption = "Restore defaults";

    // Tab 6 "Output Options"
    reg(OutputOption, "OutputOption"); OutputOption.caption = "Ouput settings";
    reg(PlayerStat, "PlayerStat", &OutputOption); PlayerStat.text = "score";
    reg(IndexPage, "IndexPage", &OutputOption); IndexPage.text = "server";
    for (const char* p : {"award", "server", "stat_kill", "stat_skill", "stat_death", "stat_ratio", "stat_longest",
                          "stat_score", "stat_round", "stat_freq"})
        IndexPage.items.push_back(p);
    // Index 1 counts from 0, so it selects "server", the second of the ten items and the same as
    // the text set above.
    IndexPage.listIndex = 1;
    reg(ListeLanguage, "ListeLanguage", &OutputOption); ListeLanguage.text = "english";
    reg(infoName1, "infoName1", &OutputOption);
    reg(infoValue1, "infoValue1", &OutputOption);
    reg(infoName2, "infoName2", &OutputOption);
    reg(infoValue2, "infoValue2", &OutputOption);
    reg(ShowImages, "ShowImages", &OutputOption); ShowImages.caption = "Images";
    // The five image check boxes, the six extension boxes and ImagePath all sit in the ShowImages
    // frame; OtherImageExt has no check box of its own.
    reg(ShowWeapons, "ShowWeapons", &ShowImages); ShowWeapons.caption = "Weapon";
    reg(WeaponImageExt, "WeaponImageExt", &ShowImages);
    reg(ShowAwards, "ShowAwards", &ShowImages); ShowAwards.caption = "Awards";
    reg(AwardImageExt, "AwardImageExt", &ShowImages);
    reg(ShowMaps, "ShowMaps", &ShowImages); ShowMaps.caption = "Map";
    reg(MapImageExt, "MapImageExt", &ShowImages);
    reg(DisplayPlayerImages, "DisplayPlayerImages", &ShowImages); DisplayPlayerImages.caption = "Player";
    reg(PlayerImageExt, "PlayerImageExt", &ShowImages);
    reg(DisplayLocationImages, "DisplayLocationImages", &ShowImages); DisplayLocationImages.caption = "Locat'n";
    reg(LocationImageExt, "LocationImageExt", &ShowImages);
    reg(OtherImageExt, "OtherImageExt", &ShowImages);
    reg(ImagePath, "ImagePath", &ShowImages);
    reg(ColourStyle, "ColourStyle", &OutputOption); ColourStyle.caption = "Colour style";
    reg(AddCSS, "AddCSS", &OutputOption); AddCSS.caption = "Add CSS";
    reg(DivideSkill, "DivideSkill", &OutputOption); DivideSkill.caption = "Divide skill by rounds played";
    reg(NoHTML, "NoHTML", &OutputOption); NoHTML.caption = "No HTML output";
    reg(NoSubtract, "NoSubtract", &OutputOption); NoSubtract.caption = "Don't subtract weapon and location kills";
    reg(ExtraTables, "ExtraTables", &OutputOption); ExtraTables.caption = "Populate extra tables";
    reg(JScriptNeeded, "JScriptNeeded", &OutputOption); JScriptNeeded.caption = "Browser JScript needed";
    reg(ShowTime, "ShowTime", &OutputOption); ShowTime.caption = "Show the time";
    // Both are multi-line, like AwardText and Consol.
    reg(HTML_Header, "HTML_Header", &OutputOption); HTML_Header.multiLine = true;
    reg(HTML_Footer, "HTML_Footer", &OutputOption); HTML_Footer.multiLine = true;
}

// No caption is set for the splash window; its frame holds the product name, a version label left
// empty and the startup text.
SplashForm::SplashForm() {
    reg(Frame1, "Frame1");
    reg(lblProductName, "lblProductName", &Frame1); lblProductName.caption = "Hollowmere";
    reg(lblVersion, "lblVersion", &Frame1);
    reg(StartupInfo, "StartupInfo", &Frame1); StartupInfo.caption = "Starting";
}

// Each of the 48 button indices 0 to 47 appears exactly once across the six rows, so walking the
// table reaches every Command14 button; an index must stay below 48, the size of Command14.
const PaletteCell kStylePalette[6][8] = {
    {{6, 0xFFFFFF}, {5, 0xC0C0FF}, {4, 0xC0E0FF}, {3, 0xC0FFFF}, {2, 0xC0FFC0}, {1, 0xFFFFC0}, {36, 0xFFC0C0},
     {37, 0xFFC0FF}},
    {{15, 0xE0E0E0}, {14, 0x8080FF}, {13, 0x80C0FF}, {12, 0x80FFFF}, {11, 0x80FF80}, {0, 0xFFFF80}, {38, 0xFF8080},
     {39, 0xFF80FF}},
    {{22, 0xC0C0C0}, {21, 0x0000FF}, {20, 0x0080FF}, {19, 0x00FFFF}, {16, 0x00FF00}, {32, 0xFFFF00}, {44, 0xFF0000},
     {45, 0xFF00FF}},
    {{26, 0x808080}, {23, 0x0000C0}, {10, 0x0040C0}, {25, 0x00C0C0}, {17, 0x00C000}, {33, 0xC0C000}, {46, 0xC00000},
     {43, 0xC000C0}},
    {{9, 0x404040}, {24, 0x000080}, {8, 0x004080}, {7, 0x008080}, {18, 0x008000}, {31, 0x808000}, {40, 0x800000},
     {42, 0x800080}},
    {{30, 0x000000}, {29, 0x000040}, {28, 0x404080}, {27, 0x004040}, {34, 0x004000}, {35, 0x404000}, {41, 0x400000},
     {47, 0x400040}},
};

// Registers the controls first and ends with RestoreInitialState, so a newly built window has the
// same look that Unload restores.
StyleForm::StyleForm() {
    caption = "Style";
    // The 48 palette buttons form one control array, indexed by PaletteCell::index.
    regArray(Command14, "Command14");
    reg(Frame5, "Frame5");
    reg(Bold, "Bold", &Frame5); Bold.caption = "Bold";
    reg(Italic, "Italic", &Frame5); Italic.caption = "Italic";
    reg(Underline, "Underline", &Frame5); Underline.caption = "Underline";
    reg(Example, "Example", &Frame5);
    reg(Label34, "Label34"); Label34.caption = "Background picture : ";
    reg(BgPic, "BgPic");
    reg(Police, "Police");
    reg(Command3, "Command3"); Command3.caption = "Cancel";
    reg(ApplyChanges, "ApplyChanges"); ApplyChanges.caption = "Apply change";
    reg(Frame1, "Frame1");
    reg(Frame2, "Frame2", &Frame1);
    reg(Frame3, "Frame3");
    reg(Frame4, "Frame4");
    reg(Label1, "Label1", &Frame1); Label1.caption = "Player Statistics by kill";
    reg(Label2, "Label2", &Frame3); Label2.caption = "Rank";
    reg(Label3, "Label3", &Frame3); Label3.caption = "Player";
    reg(Label4, "Label4", &Frame3); Label4.caption = "Kills";
    reg(Label5, "Label5", &Frame3); Label5.caption = "Death";
    reg(Label6, "Label6", &Frame3); Label6.caption = "5X streak";
    reg(Label7, "Label7", &Frame3); Label7.caption = "Ratio";
    // Sample figures for the preview table, in the order of BodyLabels: each body label shows the
    // entry at the same position.
    static const char* body[20] = {"1",   "2",   "3",   "4",   "563", "452", "541", "456", "789", "125",
                                   "75",  "150", "1.3", ".8",  ".1",  "2",   "45",  "32",  "5",   "8"};
    for (int i = 0; i < 20; ++i) {
        // Names run from Label9 to Label28: i = 0 gives "Label9" and i = 19 gives "Label28", all
        // placed in Frame2.
        reg(BodyLabels[i], "Label" + std::to_string(9 + i), &Frame2);
        BodyLabels[i].caption = body[i];
    }
    reg(Label30, "Label30", &Frame1); Label30.caption = "Stat generated by Hollowmere";
    // A fixed sample text in the preview footer, not the current time.
    reg(Label31, "Label31", &Frame1); Label31.caption = "18/01/2004, 18:14:53 ";
    reg(Label32, "Label32", &Frame4); Label32.caption = "Sarge";
    reg(Label33, "Label33", &Frame4); Label33.caption = "Wolfhound";
    RestoreInitialState();
}

// Returns at once when the window is not loaded, so a second Unload changes nothing; otherwise it
// hides the window, marks it unloaded and resets every control so the next load starts from the
// initial look.
void StyleForm::Unload() {
    if (!loaded) return;
    setVisible(false);
    setLoaded(false);
    RestoreInitialState();
}

// Every setting here is a fixed value, so calling it twice gives the same result as calling it
// once.
void StyleForm::RestoreInitialState() {
    for (const auto& row : kStylePalette)
        for (const PaletteCell& cell : row) Command14[cell.index].setBackColor(cell.colour);
    for (CheckBox* box : {&Bold, &Italic, &Underline}) box->setValue(0);
    Example.setBackColor(vbButtonFace);
    BgPic.setText("");
    // The font list is emptied and only its text is set to "Font"; the load step is what fills the
    // list again.
    Police.clear();
    Police.setText("Font");
    // Frame colours are set before the labels because the label steps below read the BackColor of
    // Frame2, Frame3 and Frame4; if the frames were set later, the labels would take the colours
    // the frames had before.
    Frame1.setBackColor(vbButtonFace);
    Frame2.setBackColor(0xC0FFC0);
    Frame3.setBackColor(0xFFC0FF);
    Frame4.setBackColor(0xC0E0FF);
    // Applies one label look: the given background, the button text colour, bold as asked, and
    // italic and underline always off.
    auto look = [](Label& l, ColourValue back, bool bold) {
        l.setBackColor(back);
        l.setForeColor(vbButtonText);
        l.setFontBold(bold);
        l.setFontItalic(false);
        l.setFontUnderline(false);
    };
    // The title is bold on the button face colour; the column headers and body labels are bold on
    // their own frame's colour.
    look(Label1, vbButtonFace, true);
    for (Label* l : {&Label2, &Label3, &Label4, &Label5, &Label6, &Label7}) look(*l, Frame3.BackColor, true);
    for (Label& l : BodyLabels) look(l, Frame2.BackColor, true);
    // The two footer labels are the only ones that are not bold; Label32 and Label33 are bold on
    // Frame4's colour.
    look(Label30, vbButtonFace, false);
    look(Label31, vbButtonFace, false);
    look(Label32, Frame4.BackColor, true);
    look(Label33, Frame4.BackColor, true);
}

} // namespace hm
