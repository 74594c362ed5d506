// The three windows as models: every control named as the program names it, with its initial state.
// Handlers are bound by the subsystems (see app/wiring.h); the Qt views in ui/ render these models.
#pragma once
#include <memory>

#include "base/controls.h"

namespace hm {

class MainForm : public Form {
public:
    MainForm();

    // Menus
    MenuItem file, exit, profiles, save, saveas;
    std::vector<std::unique_ptr<MenuItem>> mnuFilesList;   // element 0 is the separator "-"

    // Always visible
    TabControl SSMainTab;
    ProgressBar ProgBar;
    Button StopWaiting;            // beside the progress bar, shown while a wait for a database can be stopped
    Label LabDatabase, lblLogFiles, lblOutputFolder;
    TextBox Datapath, AllLogFiles, Output_Path;
    Button GoButton;
    Label TimeTaken;
    TextBox Consol;
    Frame Frame4;                  // scheduler
    CheckBox Autocheck[6];
    TextBox autohour[6], autominute[6];
    Timer Timer1;
    FileList CountFile;            // hidden helper list

    // Tab 0 "Database"
    Frame DataFrame;
    OptionButton optUseTempDb, optUsePermDb;
    CheckBox KeepTemp;
    FileList lbDatabaseList;
    Frame ModeFrame;
    CheckBox CleanupUnused, CorrectRoundCount1, AutoMergeByGuid;
    Frame cleanframe;
    TextBox ClearKill;
    Button ClearDb;
    Frame data;
    TextBox DbMaps, DbWeapon, Dbplayers, dbsize;
    Frame mergeframe;
    TextBox Old_Name, New_Name;
    Button Merge;
    CheckBox CorrectRoundCount2;
    Button autodetect;
    Frame AutodetectMethod;
    OptionButton byname, byguid;
    Frame newframe;
    TextBox NewBase;
    Button CreateDB;
    Frame ExtractFrame;
    CheckBox IncludeHeaders;
    Button ExportToCSV, ReRun, btnAutoMerge, CompactDb, TotallyDeleteDatabase;

    // Tab 1 "Log File"
    Frame sourceframe;
    OptionButton LogToRemote, LogToLocaL;
    Frame remotelog;
    TextBox logserver, DownloadPort, loglogin, logpass;
    CheckBox UseActiveOnLog, CDFirst;
    TextBox remotelogpath;
    Button Logconnect;
    ListBox LogDirList, LogFileList;
    Frame locallog;
    DriveList lbLocalLogFileDrv;
    DirList lbLocalLogFileDir;
    FileList lbLocalLogFileList;
    ListBox Loglist;
    CheckBox SaveCheck, IncludeProfileNameInArchive;
    Label ProfileDirDisplay;
    CheckBox DelCheck;

    // Tab 2 "Game Server"
    Frame statusframe;
    OptionButton GameServerRunning, GameServerNotRunning;
    Frame onlineframe;
    TextBox OnlineAdress, OnlinePort, RconPassword, ServerMessage, RconCommand;
    Button SendRconCommand, CheckServerStatus;

    // Tab 3 "Output Folder"
    Frame outputframe;
    OptionButton OutStatToRemote, OutStatToLocal;
    Frame FrameRemoteOutput;
    TextBox outputserver, UploadPort, outputlogin, outputpass;
    CheckBox UseActiveOnOutput;
    TextBox RemoteOutputPath;
    Button Outconnect;
    ListBox OutDirList, OutFileList;
    Frame FrameLocalOutput;
    DriveList lbOutToLocalDrv;
    DirList lbOutToLocalDir;

    // Tab 4 "Filters"
    Frame FilterFrame;
    TextBox Ranked, MinRoundsToRank, pruning;
    Frame BannedFrame;
    ListBox ListBan;
    TextBox NewBan;
    Button AddBan, DelBan;
    Frame AuthorisedFrame;
    ListBox ListFilter;
    TextBox NewFilter;
    Button AddFilter, delFilter;

    // Tab 5 "Awards"
    Frame AwardsFrame;
    ListBox AwardList;
    Frame Frame5;
    ComboBox AwardNumber;
    TextBox AwardTitle, AwardText;
    ListBox ListCriteria;
    Label AwardCriteria;
    CheckBox AwardShowLessEq0Award;
    Button AwardSave, DelAward, DefaultAwards;

    // Tab 6 "Output Options"
    Frame OutputOption;
    ComboBox PlayerStat, IndexPage, ListeLanguage;
    TextBox infoName1, infoValue1, infoName2, infoValue2;
    Frame ShowImages;
    CheckBox ShowWeapons, ShowAwards, ShowMaps, DisplayPlayerImages, DisplayLocationImages;
    TextBox WeaponImageExt, AwardImageExt, MapImageExt, PlayerImageExt, LocationImageExt, OtherImageExt, ImagePath;
    Button ColourStyle, AddCSS;
    CheckBox DivideSkill, NoHTML, NoSubtract, ExtraTables, JScriptNeeded, ShowTime;
    TextBox HTML_Header, HTML_Footer;

    // The saved header and footer kept by the CSS swap.
    std::string savedHeader, savedFooter;
    // The log file list of the log source not chosen, kept while the other is: choosing that source again brings
    // it back.
    std::string keptLogFiles;
    // The settings as the current profile's file holds them (see MarkProfileUnchanged).
    std::string settingsAsSaved;
    // The database whose figures the "Database" frame shows ("" when it shows none), and one whose figures the admin
    // stopped waiting for while another program held it: its figures are then read only while it is free.
    std::string figuresOf, figuresWaitStopped;
};

class SplashForm : public Form {
public:
    SplashForm();
    Frame Frame1;
    Label lblProductName, lblVersion, StartupInfo;
};

// The style editor's palette: for each cell of its 6 rows and 8 columns, the index of the palette button there and
// that button's colour.
struct PaletteCell {
    int index;
    ColourValue colour;
};
extern const PaletteCell kStylePalette[6][8];

class StyleForm : public Form {
public:
    StyleForm();
    Button Command14[48];
    Frame Frame5;
    CheckBox Bold, Italic, Underline;
    Button Example;                // its background colour is the current colour
    Label Label34;
    TextBox BgPic;
    ComboBox Police;
    Button Command3, ApplyChanges;
    Frame Frame1, Frame2, Frame3, Frame4;
    Label Label1, Label2, Label3, Label4, Label5, Label6, Label7;
    Label BodyLabels[20];          // Label9 .. Label28
    Label Label30, Label31, Label32, Label33;
    // Puts every control back to the look the window has when it is loaded (the load step then fills the font list
    // and the picture box).
    void RestoreInitialState();
    // Unloads the window: hidden, and every control back to its initial look; nothing when it is not loaded. Its tag
    // names the profile it was loaded for.
    void Unload();
};

} // namespace hm
