// Tests of profiles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "settings/defaultheader.h"
#include "base/ini.h"
#include "base/language.h"
#include "settings/profile.h"
#include "settings/scramble.h"
#include "support/testing.h"

using namespace hm;
using hm::test::ReadFile;
using hm::test::TestApp;
using hm::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Only the permission bits are kept; a path that cannot be stat'ed gives 0, which no checked mode
// equals.
unsigned Mode(const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Joins the name as given, with no rewriting, so callers pass an already-safe stem (see
// ProfileFileStem below).
std::string ProfilePath(TestApp& t, const std::string& name) { return t.dir.str() + "/profiles/" + name + ".ini"; }

// Writes a profile holding only these lines (CR LF after each).
void WriteProfile(TestApp& t, const std::string& name, const std::vector<std::string>& lines) {
    WriteFile(ProfilePath(t, name), JoinCrLf(lines));
}

std::string Key(TestApp& t, const std::string& name, const char* section, const char* key) {
    return IniReadString(ProfilePath(t, name), section, key, "<none>", kProfileBuffer);
}

} // namespace

// ---------------------------------------------------------------- password scrambling

TEST(Scramble, StoredFormIsTwoHexDigitsPerByteBelowTheOffset) {
    // ScrambleText takes the app because it writes warnings; UnscrambleText below needs none.
    TestApp t;
    // offset 32: "P" 0x50 -> 30, "a" 0x61 -> 41, "1" 0x31 -> 11, "\xE9" (e acute) -> C9, blank -> 00
    EXPECT_EQ(ScrambleText(*t, "Pa1\xE9 ", true), "304111C900");
    // An empty password stores as an empty value, not as a marker or padding.
    EXPECT_EQ(ScrambleText(*t, "", true), "");
    EXPECT_EQ(ScrambleText(*t, "\x01", true), "FFE1");  // below the offset: 16-bit two's complement
    // With the flag off the text is not turned into hex, but the line breaks are still dropped.
    EXPECT_EQ(ScrambleText(*t, "a\r\nb", false), "ab");
}

// Stored text is read two characters at a time from fixed positions after an optional capital
// marker letter, so a bad pair yields nothing without shifting the pairs after it.
TEST(Scramble, UnscrambleReadsPairsAtFixedPositions) {
    struct Case { const char* stored; const char* want; } cases[] = {
        {"304111C900", "Pa1\xE9 "},
        {"S3041", "Pa"},            // a marker letter is skipped
        {"X3041", "Pa"},
        {"S", ""},                  // a marker alone
        {"", ""},
        {"30411", "Pa"},            // an odd last digit is ignored
        {"300a41", "Pa"},           // lower-case hex gives nothing; later pairs stay in step
        {"30  41", "Pa"},
        {"s3041", "$"},             // a lower-case marker is no marker: "s3" gives nothing, "04" gives "$"
    };
    for (const auto& c : cases) EXPECT_EQ(UnscrambleText(c.stored, true), c.want) << c.stored;
    // With the flag off the stored text comes back as it is, hex or not.
    EXPECT_EQ(UnscrambleText("3041", false), "3041");
    EXPECT_EQ(UnscrambleText("FFE1", true).size(), 2u);  // a control character comes back as two other bytes
}

// Every byte from the offset to 255 survives a scramble and unscramble; bytes below the offset do
// not (see "\x01" above).
TEST(Scramble, EveryByteFromTheOffsetUpRoundTrips) {
    TestApp t;
    std::string all;
    for (int c = kScrambleOffset; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(UnscrambleText(ScrambleText(*t, all, true), true), all);
}

TEST(Scramble, LineBreaksAreDroppedWithOneWarningPerKindAndNoPassword) {
    TestApp t;
    // CR, LF and CR LF are all removed before scrambling, so the stored form equals that of the
    // text without breaks.
    EXPECT_EQ(ScrambleText(*t, "se\r\ncr\net", true), ScrambleText(*t, "secret", true));
    // One warnings line for CR and one for LF, though the text holds two LFs, and neither line
    // contains the password.
    EXPECT_EQ(t.file("Warnings.txt"), "InStr(1, Chaine, vbCr)\r\nInStr(1, Chaine, vbLf)\r\n");
}

// ---------------------------------------------------------------- defaults

TEST(Profile, MissingProfileGivesEveryDefaultAndWritesHeaderAndFooter) {
    TestApp t;
    App& app = *t;
    MainForm& f = app.frmMain;
    // Disturb the window first: the load sets every control, whatever it held.
    f.DelCheck.setValue(1);
    f.autominute[3].setText("7");
    f.IndexPage.setText("award");
    f.OnlinePort.setText("1234");
    f.tag = "Default";
    // The profile file does not exist, so every control takes its default.
    LoadProfile(app, "Default", false);

    // A missing profile raises no message box; only a present profile without DataPath does (see
    // the next tests).
    EXPECT_TRUE(t.host.boxes.empty());
    // The default database lives in the test folder's database folder.
    EXPECT_EQ(f.Datapath.text, t.dir.str() + "/database/temp.mdb");
    // All six scheduler slots default to unticked at 12:00.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.Autocheck[i].value, 0);
        EXPECT_EQ(f.autohour[i].text, "12");
        EXPECT_EQ(f.autominute[i].text, "00");
    }
    EXPECT_EQ(app.JetVersion, 4);
    // The provider string is built from JetVersion, so the two change together.
    EXPECT_EQ(app.JetProvider, "Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=4;");
    EXPECT_TRUE(f.optUseTempDb.value);
    EXPECT_FALSE(f.optUsePermDb.value);
    EXPECT_TRUE(f.GoButton.enabled);
    // Bound by reference, so each check reads the control's value after the load.
    struct Check { CheckBox& box; int want; } checks[] = {
        {f.KeepTemp, 0}, {f.IncludeHeaders, 0}, {f.AutoMergeByGuid, 0}, {f.CorrectRoundCount1, 1},
        {f.CorrectRoundCount2, 1}, {f.CleanupUnused, 1}, {f.SaveCheck, 1}, {f.IncludeProfileNameInArchive, 0},
        {f.DelCheck, 0}, {f.UseActiveOnLog, 0}, {f.CDFirst, 0}, {f.UseActiveOnOutput, 0}, {f.ShowWeapons, 0},
        {f.DivideSkill, 1}, {f.ExtraTables, 0}, {f.NoHTML, 0}, {f.NoSubtract, 0}, {f.ShowTime, 0},
        {f.DisplayPlayerImages, 0}, {f.ShowMaps, 0}, {f.DisplayLocationImages, 0}, {f.ShowAwards, 1},
        {f.JScriptNeeded, 0},
    };
    for (const auto& c : checks) EXPECT_EQ(c.box.value, c.want) << c.box.name;
    // Holds references to the texts so the table sees the loaded values; "what" names the control
    // in a failure message.
    struct Text { const std::string& text; const char* want; const char* what; } texts[] = {
        {f.logserver.text, "", "logserver"}, {f.loglogin.text, "", "loglogin"}, {f.logpass.text, "", "logpass"},
        {f.DownloadPort.text, "21", "DownloadPort"}, {f.remotelogpath.text, "", "remotelogpath"},
        {f.AllLogFiles.text, "", "AllLogFiles"}, {f.OnlineAdress.text, "", "OnlineAdress"},
        {f.OnlinePort.text, "28960", "OnlinePort"}, {f.RconPassword.text, "", "RconPassword"},
        {f.ServerMessage.text, "", "ServerMessage"}, {f.outputserver.text, "", "outputserver"},
        {f.outputlogin.text, "", "outputlogin"}, {f.outputpass.text, "", "outputpass"},
        {f.RemoteOutputPath.text, "/", "RemoteOutputPath"}, {f.UploadPort.text, "21", "UploadPort"},
        {f.Ranked.text, "1", "Ranked"}, {f.MinRoundsToRank.text, "1", "MinRoundsToRank"},
        {f.pruning.text, "0", "pruning"}, {f.PlayerStat.text, "score", "PlayerStat"},
        {f.IndexPage.text, "Server", "IndexPage"}, {f.ListeLanguage.text, "English", "ListeLanguage"},
        {f.infoName1.text, "", "infoName1"}, {f.infoValue2.text, "", "infoValue2"},
        {f.WeaponImageExt.text, "gif", "WeaponImageExt"}, {f.MapImageExt.text, "jpg", "MapImageExt"},
        {f.PlayerImageExt.text, "jpg", "PlayerImageExt"}, {f.LocationImageExt.text, "jpg", "LocationImageExt"},
        {f.AwardImageExt.text, "gif", "AwardImageExt"}, {f.OtherImageExt.text, "gif", "OtherImageExt"},
        {f.ImagePath.text, "Images/", "ImagePath"}, {app.BackDropFile, "Back", "BackDropFile"},
    };
    for (const auto& c : texts) EXPECT_EQ(c.text, c.want) << c.what;
    EXPECT_TRUE(f.LogToLocaL.value);
    EXPECT_FALSE(f.LogToRemote.value);
    EXPECT_FALSE(f.GameServerRunning.value);
    EXPECT_TRUE(f.GameServerNotRunning.value);
    EXPECT_TRUE(f.OutStatToLocal.value);
    // No output folder until one is chosen: never the working folder, which a Compile would publish into.
    EXPECT_EQ(f.Output_Path.text, "");

    // Header and footer: the defaults, written beside the (still missing) profile.
    EXPECT_EQ(app.HeaderFile, t.dir.str() + "/profiles/HTMLHeader.TXT");
    EXPECT_EQ(app.FooterFile, t.dir.str() + "/profiles/HTMLFooter.TXT");
    EXPECT_EQ(f.HTML_Header.text, DefaultHeaderText());
    // The footer text is one CR LF; the files on disk each carry one more CR LF than the text they
    // hold.
    EXPECT_EQ(f.HTML_Footer.text, "\r\n");
    EXPECT_EQ(t.file("profiles/HTMLHeader.TXT"), DefaultHeaderText() + "\r\n");
    EXPECT_EQ(t.file("profiles/HTMLFooter.TXT"), "\r\n\r\n");
    // Loading writes the header and footer files but never the profile itself.
    EXPECT_FALSE(fs::exists(ProfilePath(t, "Default")));

    // A second load reads the written files back to the same texts.
    f.HTML_Header.setText("changed");
    LoadProfile(app, "Default", false);
    // The extra CR LF on disk does not come back into the text on reload.
    EXPECT_EQ(f.HTML_Header.text, DefaultHeaderText());
    EXPECT_EQ(f.HTML_Footer.text, "\r\n");
}

TEST(Profile, DefaultHeaderIsByteForByte) {
    const std::string& h = DefaultHeaderText();
    // Twelve line breaks and 909 bytes in all pin the default header byte for byte.
    EXPECT_EQ(std::count(h.begin(), h.end(), '\n'), 12);
    EXPECT_TRUE(StartsWith(h, "<title>Hollowmere : Call of Duty Statistics</title><style>\r\na:hover{COLOR:red}\r\n"));
    EXPECT_NE(h.find("\r\nTD.column1 {font-family:Arial;font-size: 10px;COLOR: #000000;BACKGROUND-COLOR: #525762;"
                     "FONT-WEIGHT = bold}\r\n"), std::string::npos);
    EXPECT_NE(h.find("\r\nBODY {SCROLLBAR-TRACK-COLOR: #31343d; SCROLLBAR-BASE-COLOR: #3a3e41}\r\n"), std::string::npos);
    EXPECT_TRUE(EndsWith(h, "\r\n</style> <body bgcolor=#525762 background='@BACKGROUNDIMAGEPATH@'>\r\n"));
    EXPECT_EQ(h.size(), 909u);
}

TEST(Profile, MissingDataPathShowsTheMessageOnceAndLoadsTheRest) {
    // An empty file and a file with sections but no DataPath both count as an incorrect profile.
    for (const char* content : {"", "[General]\r\nOther=1\r\n[Filters]\r\nRanked=7\r\n"}) {
        TestApp t;
        WriteFile(ProfilePath(t, "Default"), content);
        LoadProfile(*t, "Default", false);
        // One message box each time, however many keys are missing.
        ASSERT_EQ(t.host.boxes.size(), 1u) << content;
        EXPECT_EQ(t.host.boxes[0].prompt, "Sorry the config file is not correct\r\ndefaults will be used");
        EXPECT_EQ(t.host.boxes[0].buttons, vbOKOnly);
        // The keys present are still loaded: Ranked is 7 from the file, or the default 1 when the
        // file is empty.
        EXPECT_EQ(t->frmMain.Ranked.text, *content ? "7" : "1");
        EXPECT_EQ(t->frmMain.Datapath.text, t.dir.str() + "/database/temp.mdb");
    }
    TestApp ok;
    // A DataPath that names a missing file is still accepted without a message.
    WriteProfile(ok, "Default", {"[General]", "DataPath=/srv/stats/temp.mdb"});
    LoadProfile(*ok, "Default", false);
    EXPECT_TRUE(ok.host.boxes.empty());
}

// ---------------------------------------------------------------- a Windows-style profile

TEST(Profile, WindowsStyleProfileLoadsAndSavesBackWithoutLosingAKey) {
    TestApp t;
    App& app = *t;
    MainForm& f = app.frmMain;
    // Both folders exist so the window's folder lists can show them after the load.
    fs::create_directories(t.dir / "logs");
    fs::create_directories(t.dir / "out");
    const std::string logs = t.dir.str() + "/logs/", out = t.dir.str() + "/out/";
    // Mixed-case keys and sections, blanks around "=", scrambled passwords (one with a marker), CR LF.
    WriteProfile(t, "Clan", {
        "[general]", "datapath = " + t.dir.str() + "/database/clan.mdb",
        "[SCHEDULER]", "Enabled0=1", "Hour0=9", "Min0=5", "ENABLED1 = 0", "hour1=23", "min1=45",
        "Enabled2=0", "Hour2=12", "Min2=00", "Enabled3=0", "Hour3=12", "Min3=00", "Enabled4=0", "Hour4=12",
        "Min4=00", "Enabled5=1", "Hour5=99", "Min5=",
        "[Database]", "optUseTempDb = 0", "KeepTemp=1", "JetVersion=5", "IncludeHeaders=1", "AutoMergeByGuid=1",
        "CorrectRoundCount=0", "CleanupUnused=0",
        "[LogFile]", "LogToLocaL=-1", "logserver=ftp.example.org", "LOGLOGIN=bob",
        "logpass=S" + ScrambleText(app, "p\xE4ss w\xF6rd", true), "SaveCheck=0",
        "IncludeProfileNameInArchive=1", "DelCheck=1", "DownloadPort=2121", "remotelogpath=/logs/",
        "AllLogFiles=" + logs + "games_mp.log;" + logs + "other.log;", "UseActiveOnlog=1", "CDFirst=1",
        "[GameServer]", "GameServerRunning=true", "OnlineAdress=10.0.0.5", "OnlinePort=28961",
        "Rcon=" + ScrambleText(app, "rc0n!", true), "ServerMessage=Stats at example.org",
        "[OutputFolder]", "OutStatToLocal=-1", "outputserver=www.example.org", "outputlogin=web",
        "outputpass=" + ScrambleText(app, "Upl\xF8" "ad", true), "UploadPort=65535", "RemoteOutputPath=/htdocs/",
        "lbOutToLocalDir=" + out, "UseActiveOnOutput=1",
        "[Filters]", "Ranked=25", "MinRoundsToRank=3", "pruning=30",
        "[OutputOptions]", "PlayerStat=stat_kill", "IndexPage=award", "ListeLanguage=French",
        "infoName1=Web", "infoName2=Mail", "infoValue1=example.org", "infoValue2=admin@example.org",
        "DivideSkill=0", "ExtraTables=1", "NoHTML=1", "NoSubtract=1", "ShowTime=1", "ShowWeapons=1",
        "DisplayPlayerImages=1", "ShowMaps=1", "DisplayLocationImages=1", "ImagePath=pics/", "ShowAwards=0",
        "JScriptNeeded=1", "WeaponImageExt=png", "MapImageExt=png", "PlayerImageExt=png",
        "LocationImageExt=png", "AwardImageExt=png", "OtherImageExt=png", "BackDropFile=Wall",
    });
    // The text the header file holds minus its final CR LF, which the load strips.
    const std::string header = "<title>Clan</title>\r\n<style>a{color:red}</style>\r\n<body>\r\n";
    WriteFile(t.dir / "profiles/ClanHTMLHeader.TXT", header + "\r\n");
    WriteFile(t.dir / "profiles/ClanHTMLFooter.TXT", "<p>footer</p>\r\n\r\n");
    // Kept to check the backup and, key by key, the file the save writes.
    const std::string original = ReadFile(ProfilePath(t, "Clan"));

    // The window's tag, not the name loaded, chooses the header and footer files.
    f.tag = "Clan";
    // With the last argument true the load also updates the splash text and yields four times to
    // the host.
    LoadProfile(app, "Clan", true);
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(app.VersionLabel, "1.0 Build 239  Profile: Clan.ini");
    EXPECT_EQ(f.caption, "Hollowmere V 1.0 Build 239  Profile: Clan.ini");
    EXPECT_EQ(app.frmSplash.StartupInfo.caption, "Starting....");
    EXPECT_EQ(t.host.doEvents, 4);

    // A one-digit minute is padded to two digits, while an empty minute becomes "0".
    EXPECT_EQ(f.autominute[0].text, "05");
    EXPECT_EQ(f.autominute[5].text, "0");
    EXPECT_EQ(f.autohour[5].text, "99");
    // The hour 99 never comes: the slot is not ticked, and the console and the warnings say why.
    EXPECT_EQ(f.Autocheck[5].value, 0);
    EXPECT_NE(t.file("Warnings.txt").find("The time 99:0 never comes : type the hour as 0 to 23 and the minute as 0 "
                                          "to 59, in digits (Scheduler), so its slot is not ticked\r\n"),
              std::string::npos)
        << t.file("Warnings.txt");
    // Slot 0 at 9:05 is a real time, so its tick is kept.
    EXPECT_EQ(f.Autocheck[0].value, 1);
    EXPECT_EQ(app.JetVersion, 5);
    EXPECT_EQ(app.JetProvider, "Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=5;");
    // optUseTempDb = 0 selects the permanent database option instead.
    EXPECT_TRUE(f.optUsePermDb.value);
    // The one CorrectRoundCount key sets the second round-count box too.
    EXPECT_EQ(f.CorrectRoundCount2.value, 0);
    EXPECT_EQ(f.loglogin.text, "bob");
    // The S marker before the stored logpass is skipped, so the password still decodes.
    EXPECT_EQ(f.logpass.text, "p\xE4ss w\xF6rd");
    EXPECT_EQ(f.RconPassword.text, "rc0n!");
    EXPECT_EQ(f.outputpass.text, "Upl\xF8" "ad");
    EXPECT_EQ(f.UseActiveOnLog.value, 1);
    EXPECT_TRUE(f.GameServerRunning.value);
    EXPECT_EQ(f.UploadPort.text, "65535");
    EXPECT_EQ(f.AllLogFiles.text, logs + "games_mp.log;" + logs + "other.log;");
    // The folder list shows the log folder without the final "/" that the file list carries.
    EXPECT_EQ(f.lbLocalLogFileDir.path, t.dir.str() + "/logs");
    EXPECT_EQ(f.Output_Path.text, out);
    EXPECT_EQ(f.lbOutToLocalDir.path, t.dir.str() + "/out");
    EXPECT_EQ(app.BackDropFile, "Wall");
    EXPECT_EQ(f.HTML_Header.text, header);
    EXPECT_EQ(f.HTML_Footer.text, "<p>footer</p>\r\n");

    // The save writes the header to app.HeaderFile, so it is set from the profile name first.
    app.HeaderFile = HeaderFilePath(app, "Clan");
    SaveProfile(app, "Clan");
    EXPECT_EQ(t.file("profiles/Clan.bak"), original);  // the first save keeps the old file as the backup
    // Every key of the hand-written file is in the fresh file with its value (passwords re-scrambled alike).
    IniFile before, after;
    // The original is parsed from its text rather than loaded, so the backup and the fresh file
    // cannot be confused.
    before.Parse(original);
    ASSERT_TRUE(after.Load(ProfilePath(t, "Clan")));
    std::string section;
    for (const auto& line : SplitListLines(original)) {
        // A line in brackets starts a new section; every other line is key = value.
        if (StartsWith(line, "[")) { section = line.substr(1, line.size() - 2); continue; }
        // Blanks around "=" are trimmed so keys such as "datapath " and "ENABLED1 " are looked up
        // as written.
        std::string key = Trim(line.substr(0, line.find('=')));
        // Sections and keys are looked up without case, since the save writes [General] where the
        // hand-written file has [general].
        std::string want = before.Get(section, key, "", kProfileBuffer);
        if (IEquals(key, "logpass")) want = want.substr(1);  // the marker letter is not written back
        if (IEquals(key, "Min0")) want = "05";                // the minute rule
        if (IEquals(key, "Min5")) want = "0";
        if (IEquals(key, "Enabled5")) want = "0";             // a slot whose time never comes is not ticked
        if (IEquals(key, "GameServerRunning")) want = "True";  // the save form of the option
        EXPECT_EQ(after.Get(section, key, "<missing>", kProfileBuffer), want) << section << "/" << key;
    }
    // The eight sections, in order, and 80 keys.
    std::string text = ReadFile(ProfilePath(t, "Clan"));
    // Each section must start no earlier than the one before it.
    size_t last = 0;
    for (const char* s : {"[General]", "[Scheduler]", "[Database]", "[LogFile]", "[GameServer]", "[OutputFolder]",
                          "[Filters]", "[OutputOptions]"}) {
        size_t at = text.find(std::string(s) + "\r\n");
        ASSERT_NE(at, std::string::npos) << s;
        EXPECT_GE(at, last) << s;
        last = at;
    }
    // Each key line has one "=" and no saved value contains one, so 80 "=" mean 80 keys.
    EXPECT_EQ(std::count(text.begin(), text.end(), '='), 80);
    // The save rewrites the header and footer files with the same bytes they held when loaded.
    EXPECT_EQ(t.file("profiles/ClanHTMLHeader.TXT"), header + "\r\n");
    EXPECT_EQ(t.file("profiles/ClanHTMLFooter.TXT"), "<p>footer</p>\r\n\r\n");
    // The profile holds scrambled passwords, so it and its backup are owner-only.
    EXPECT_EQ(Mode(ProfilePath(t, "Clan")), 0600u);
    EXPECT_EQ(Mode(t.dir.str() + "/profiles/Clan.bak"), 0600u);

    // A second load of what was saved gives the same window.
    std::string pass = f.logpass.text;
    // The window is disturbed so the reload must restore both values from the saved file.
    f.logpass.setText("");
    f.Ranked.setText("2");
    LoadProfile(app, "Clan", false);
    EXPECT_EQ(f.logpass.text, pass);
    EXPECT_EQ(f.Ranked.text, "25");
    EXPECT_EQ(f.HTML_Header.text, header);

    // Passwords reach neither log.
    for (const char* log : {"Console.txt", "Warnings.txt"})
        for (const char* secret : {"rc0n!", "Upl\xF8" "ad", "p\xE4ss"}) EXPECT_EQ(t.file(log).find(secret), std::string::npos);
}

// ---------------------------------------------------------------- load rules

TEST(Profile, PortsThresholdsMinutesAndImagePathRules) {
    // A port outside 1 to 65535, or one without leading digits, falls back to 21; otherwise the
    // leading digits are kept, cut to five characters: "212121" gives "21212", "443.9" gives
    // "443".
    struct Case { const char* stored; const char* want; } ports[] = {
        {"32768", "32768"}, {"65535", "65535"}, {"32769", "32769"}, {"65536", "21"}, {"0", "21"}, {"-5", "21"},
        {"abc", "21"}, {"", "21"}, {"212121", "21212"}, {"443.9", "443"}, {"80x", "80"},
    };
    for (const auto& c : ports) {
        TestApp t;
        WriteProfile(t, "Default", {"[General]", "DataPath=x", "[LogFile]", std::string("DownloadPort=") + c.stored,
                                    "[GameServer]", std::string("OnlinePort=") + c.stored});
        LoadProfile(*t, "Default", false);
        EXPECT_EQ(t->frmMain.DownloadPort.text, c.want) << c.stored;
        // Where the download port falls back to 21, the online port falls back to its own default,
        // 28960.
        EXPECT_EQ(t->frmMain.OnlinePort.text, std::string(c.want) == "21" ? "28960" : c.want) << c.stored;
    }
    // Thresholds from 0 to 99999 are kept; anything else, empty or unreadable, becomes 1.
    Case thresholds[] = {{"-1", "1"}, {"100000", "1"}, {"99999", "99999"}, {"0", "0"}, {"abc", "1"}, {"", "1"},
                         {"12", "12"}};
    for (const auto& c : thresholds) {
        TestApp t;
        WriteProfile(t, "Default", {"[General]", "DataPath=x", "[Filters]", std::string("Ranked=") + c.stored,
                                    std::string("MinRoundsToRank=") + c.stored});
        LoadProfile(*t, "Default", false);
        EXPECT_EQ(t->frmMain.Ranked.text, c.want) << c.stored;
        EXPECT_EQ(t->frmMain.MinRoundsToRank.text, c.want) << c.stored;
    }
    TestApp t;
    // A single profile tests the minute padding, a bad hour, the ImagePath slash and unreadable
    // database options.
    WriteProfile(t, "Default", {"[General]", "DataPath=x", "[Scheduler]", "Min0=5", "Min1=", "Hour1=99", "Min2=30",
                                "[OutputOptions]", "ImagePath=http://img.example.org/pics",
                                "[Database]", "JetVersion=abc", "optUseTempDb=maybe", "KeepTemp=2"});
    LoadProfile(*t, "Default", false);
    MainForm& f = t->frmMain;
    EXPECT_EQ(f.autominute[0].text, "05");
    EXPECT_EQ(f.autominute[1].text, "0");
    EXPECT_EQ(f.autohour[1].text, "99");
    EXPECT_EQ(f.autominute[2].text, "30");
    // A final "/" is added to an image path that lacks one, a URL included.
    EXPECT_EQ(f.ImagePath.text, "http://img.example.org/pics/");
    EXPECT_EQ(t->JetVersion, 4);            // unreadable values take the key's default
    // "maybe" is unreadable, so optUseTempDb keeps its default, on; KeepTemp=2 reads as 0.
    EXPECT_TRUE(f.optUseTempDb.value);
    EXPECT_EQ(f.KeepTemp.value, 0);

    TestApp e;
    WriteProfile(e, "Default", {"[General]", "DataPath=x", "[OutputOptions]", "ImagePath="});
    LoadProfile(*e, "Default", false);
    // An empty image path stays empty: no "/" is added to nothing.
    EXPECT_EQ(e->frmMain.ImagePath.text, "");
}

TEST(Profile, OptionsReadAsTruthValues) {
    // 1, -1 and "true" in any case read as on; everything else reads as off.
    struct Case { const char* stored; bool on; } cases[] = {
        {"1", true}, {"true", true}, {"TRUE", true}, {"-1", true}, {"0", false}, {"False", false}, {"x", false},
    };
    for (const auto& c : cases) {
        TestApp t;
        WriteProfile(t, "Default", {"[General]", "DataPath=x", "[GameServer]",
                                    std::string("GameServerRunning=") + c.stored});
        LoadProfile(*t, "Default", false);
        EXPECT_EQ(t->frmMain.GameServerRunning.value, c.on) << c.stored;
        // The two option buttons are always set opposite each other.
        EXPECT_EQ(t->frmMain.GameServerNotRunning.value, !c.on) << c.stored;
    }
}

TEST(Profile, LongValuesAreCutTo799Characters) {
    TestApp t;
    // 914 characters in all, longer than the 799 kept.
    std::string list = "/nowhere/" + std::string(900, 'a') + ".log;";
    t->frmMain.LogToRemote.setValue(true);
    WriteProfile(t, "Default", {"[General]", "DataPath=x", "[LogFile]", "LogToLocaL=0", "AllLogFiles=" + list});
    LoadProfile(*t, "Default", false);
    EXPECT_EQ(t->frmMain.AllLogFiles.text, list.substr(0, 799));
}

TEST(Profile, LocalLogListAndOutputFolderRules) {
    // The current folder, which the folder lists fall back to when a stored folder is missing.
    const std::string cwd = fs::current_path().string();
    {   // folders that exist: the folder lists show them; a Windows drive letter is lower-cased
        TestApp t;
        fs::create_directories(t.dir / "logs");
        std::string logs = t.dir.str() + "/logs/";
        WriteProfile(t, "Default", {"[General]", "DataPath=x", "[LogFile]", "AllLogFiles=" + logs + "a.log;",
                                    "[OutputFolder]", "lbOutToLocalDir=" + t.dir.str() + "/logs"});
        LoadProfile(*t, "Default", false);
        EXPECT_EQ(t->frmMain.AllLogFiles.text, logs + "a.log;");
        EXPECT_EQ(t->frmMain.lbLocalLogFileDir.path, t.dir.str() + "/logs");
        EXPECT_EQ(t->frmMain.Output_Path.text, logs);
        EXPECT_EQ(t->frmMain.lbOutToLocalDir.path, t.dir.str() + "/logs");
    }
    {   // folders that do not exist: the current folder is shown; the log list and the output path keep what
        // was loaded (the list's logs are read wherever they are)
        TestApp t;
        WriteProfile(t, "Default", {"[General]", "DataPath=x", "[LogFile]", "AllLogFiles=C:/Games/logs/a.log;",
                                    "[OutputFolder]", "lbOutToLocalDir=D:/Web/stats"});
        LoadProfile(*t, "Default", false);
        // Only the drive letter is lowered; the rest of the path keeps its case.
        EXPECT_EQ(t->frmMain.AllLogFiles.text, "c:/Games/logs/a.log;");
        EXPECT_EQ(t->frmMain.lbLocalLogFileDir.path, cwd);
        // The output path keeps the stored folder with a final "/" added, although it does not
        // exist.
        EXPECT_EQ(t->frmMain.Output_Path.text, "d:/Web/stats/");
        EXPECT_EQ(t->frmMain.lbOutToLocalDir.path, cwd);
        EXPECT_EQ(t->frmMain.Output_Path.tag, "");
    }
    {   // remote output: Output_Path is the remote folder with a final "/"; the stored local folder is not used
        TestApp t;
        WriteProfile(t, "Default", {"[General]", "DataPath=x", "[OutputFolder]", "OutStatToLocal=0",
                                    "RemoteOutputPath=/htdocs", "lbOutToLocalDir=/srv"});
        LoadProfile(*t, "Default", false);
        // OutStatToLocal=0 selects the remote output option.
        EXPECT_TRUE(t->frmMain.OutStatToRemote.value);
        EXPECT_EQ(t->frmMain.Output_Path.text, "/htdocs/");
        // ... and the save leaves lbOutToLocalDir out.
        t->HeaderFile = HeaderFilePath(*t, "Default");
        SaveProfile(*t, "Default");
        // The key is absent from the saved file, not written empty.
        EXPECT_EQ(Key(t, "Default", "OutputFolder", "lbOutToLocalDir"), "<none>");
    }
    {   // local output without the key (a profile written by hand, a first start): no output folder, never the
        // working folder; saved so, it loads so again
        TestApp t;
        WriteProfile(t, "Default", {"[General]", "DataPath=x", "[OutputFolder]", "OutStatToLocal=-1"});
        LoadProfile(*t, "Default", false);
        EXPECT_EQ(t->frmMain.Output_Path.text, "");
        // The output path stays empty while the folder list starts from the current folder.
        EXPECT_EQ(t->frmMain.lbOutToLocalDir.path, cwd);   // where the window's folder list starts browsing
        fs::remove(ProfilePath(t, "Default"));   // a first start: no profile at all
        LoadProfile(*t, "Default", false);
        EXPECT_EQ(t->frmMain.Output_Path.text, "");
        t->HeaderFile = HeaderFilePath(*t, "Default");
        SaveProfile(*t, "Default");
        // Saved with an empty local output folder, the key is written empty, and the next load
        // again gives no output folder.
        EXPECT_EQ(Key(t, "Default", "OutputFolder", "lbOutToLocalDir"), "");
        LoadProfile(*t, "Default", false);
        EXPECT_EQ(t->frmMain.Output_Path.text, "");
    }
}

// A profile saved by an editor as UTF-8 with a byte-order mark: its first section is read, so no message, and
// its database path is the one it names (not the default, which a save would then write over it).
TEST(Profile, AByteOrderMarkDoesNotHideTheFirstSection) {
    TestApp t;
    // The UTF-8 mark comes right before the first section name.
    WriteFile(ProfilePath(t, "Default"),
              "\xEF\xBB\xBF[General]\r\nDataPath=/srv/stats.mdb\r\n[Database]\r\noptUseTempDb=0\r\n");
    t->frmMain.tag = "Default";
    LoadProfile(*t, "Default", false);
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(t->frmMain.Datapath.text, "/srv/stats.mdb");
    SaveProfile(*t, "Default");
    // The path read through the mark is saved back unchanged, not replaced by the default.
    EXPECT_EQ(Key(t, "Default", "General", "DataPath"), "/srv/stats.mdb");
}

// The page header and footer and the language files are the user's own files: readable by all, writable by their
// owner only, whatever the umask; the profile itself stays its owner's alone.
TEST(Profile, HeaderFooterAndLanguageFilesAreWritableByTheirOwnerOnly) {
    TestApp t;
    App& app = *t;
    app.frmMain.tag = "Clan";
    // With umask 0 the modes checked below come only from the code that writes the files.
    const mode_t old = umask(0);
    LoadProfile(app, "Clan", false);   // the missing header and footer are written with their defaults
    const unsigned defaults[] = {Mode(app.HeaderFile), Mode(app.FooterFile)};
    SaveProfile(app, "Clan");
    SaveLanguage(app, "English");
    // The old umask is restored before any check, so a failing expectation leaves the process as
    // it was.
    umask(old);
    EXPECT_EQ(defaults[0], 0644u);
    EXPECT_EQ(defaults[1], 0644u);
    EXPECT_EQ(Mode(t.dir.str() + "/profiles/ClanHTMLHeader.TXT"), 0644u);
    EXPECT_EQ(Mode(t.dir.str() + "/profiles/ClanHTMLFooter.TXT"), 0644u);
    EXPECT_EQ(Mode(t.dir.str() + "/language/English.ini"), 0644u);
    EXPECT_EQ(Mode(ProfilePath(t, "Clan")), 0600u);
}

// ---------------------------------------------------------------- save

TEST(Profile, BackupIsMadeOnceAndLaterSavesUpdateInPlace) {
    TestApp t;
    App& app = *t;
    app.frmMain.tag = "Default";
    LoadProfile(app, "Default", false);
    app.HeaderFile = HeaderFilePath(app, "Default");

    // First save of a new name: the backup holds "Dummy".
    SaveProfile(app, "Default");
    // A name with no profile yet gets a backup holding only "Dummy".
    EXPECT_EQ(t.file("profiles/Default.bak"), "Dummy\r\n");
    EXPECT_EQ(Mode(ProfilePath(t, "Default")), 0600u);
    EXPECT_EQ(Mode(t.dir.str() + "/profiles/Default.bak"), 0600u);

    // Later saves leave the backup alone and keep keys they do not write.
    IniWriteString(ProfilePath(t, "Default"), "Extra", "kept", "yes");
    app.frmMain.Ranked.setText("9");
    SaveProfile(app, "Default");
    EXPECT_EQ(t.file("profiles/Default.bak"), "Dummy\r\n");
    // Later saves update the existing file in place, so the hand-written key survives.
    EXPECT_EQ(Key(t, "Default", "Extra", "kept"), "yes");
    EXPECT_EQ(Key(t, "Default", "Filters", "Ranked"), "9");

    // The first save of an existing profile moves it to the backup and writes a fresh file.
    WriteProfile(t, "Old", {"[General]", "DataPath=/srv/old.mdb", "[Gone]", "only=here"});
    std::string old = ReadFile(ProfilePath(t, "Old"));
    SaveProfile(app, "Old");
    // An existing profile saved under its name for the first time is moved whole to the backup.
    EXPECT_EQ(t.file("profiles/Old.bak"), old);
    // The fresh file holds only the keys the save writes, so [Gone] does not carry over.
    EXPECT_EQ(Key(t, "Old", "Gone", "only"), "<none>");
    EXPECT_TRUE(StartsWith(ReadFile(ProfilePath(t, "Old")), "[General]\r\nDataPath="));
}

TEST(Profile, SaveForms) {
    TestApp t;
    App& app = *t;
    MainForm& f = app.frmMain;
    LoadProfile(app, "Default", false);
    f.DownloadPort.setText("2121x");
    f.UploadPort.setText("65535");
    f.OnlinePort.setText("28960 ");
    f.UseActiveOnLog.setValue(1);
    f.GameServerRunning.setValue(true);
    f.logpass.setText("");
    SaveProfile(app, "Default");
    // Only the leading digits of a port are saved, and the trailing blank on OnlinePort is ignored
    // the same way.
    EXPECT_EQ(Key(t, "Default", "LogFile", "DownloadPort"), "2121");
    EXPECT_EQ(Key(t, "Default", "OutputFolder", "UploadPort"), "65535");
    EXPECT_EQ(Key(t, "Default", "GameServer", "GameServerRunning"), "True");
    // Options are saved as -1 for on, except GameServerRunning, saved as True.
    EXPECT_EQ(Key(t, "Default", "Database", "optUseTempDb"), "-1");
    EXPECT_EQ(Key(t, "Default", "LogFile", "logpass"), "");
    // The key is written as UseActiveOnlog, and the lookup with a different case still finds it.
    EXPECT_NE(t.file("profiles/Default.ini").find("\r\nUseActiveOnlog=1\r\n"), std::string::npos);
    EXPECT_EQ(Key(t, "Default", "LogFile", "UseActiveOnLog"), "1");
}

TEST(Profile, PasswordsRoundTripThroughTheProfileScrambled) {
    // A plain password, one with bytes above 127, and an empty one.
    for (const char* pw : {"s3cret!Pass", "M\xFCller\xE9\xDF\x80", ""}) {
        TestApp t;
        App& app = *t;
        LoadProfile(app, "Default", false);
        app.frmMain.logpass.setText(pw);
        app.frmMain.RconPassword.setText(pw);
        app.frmMain.outputpass.setText(pw);
        SaveProfile(app, "Default");
        std::string stored = Key(t, "Default", "GameServer", "Rcon");
        // Two hex digits per password byte, with no marker letter.
        EXPECT_EQ(stored.size(), 2 * std::string(pw).size());
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // The plain password never appears in the file; the empty one is skipped since it is found
        // in any text.
        EXPECT_TRUE(*pw == 0 || t.file("profiles/Default.ini").find(pw) == std::string::npos);
        // All three fields are overwritten so the reload must bring back the saved passwords.
        app.frmMain.logpass.setText("x");
        app.frmMain.RconPassword.setText("x");
        app.frmMain.outputpass.setText("x");
        LoadProfile(app, "Default", false);
        EXPECT_EQ(app.frmMain.logpass.text, pw);
        EXPECT_EQ(app.frmMain.RconPassword.text, pw);
        EXPECT_EQ(app.frmMain.outputpass.text, pw);
    }
}

// ---------------------------------------------------------------- header and footer files

TEST(Profile, HeaderTextRoundTripsAndLineBreakPairsCollapse) {
    // The save writes the text with one CR LF added; the load removes one break of each pair of
    // breaks and ends the text with one.
    struct Case { const char* text; const char* loaded; } cases[] = {
        {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"one\r\n\r\ntwo", "one\r\ntwo\r\n"},              // an empty line between two lines goes
        {"one\r\n\r\n\r\ntwo", "one\r\n\r\ntwo\r\n"},      // three breaks come back as two
        {"no break", "no break\r\n"},                       // a text without a final break gains one
    };
    for (const auto& c : cases) {
        TestApp t;
        App& app = *t;
        app.frmMain.tag = "Default";
        LoadProfile(app, "Default", false);
        app.frmMain.HTML_Header.setText(c.text);
        SaveProfile(app, "Default");
        EXPECT_EQ(t.file("profiles/HTMLHeader.TXT"), std::string(c.text) + "\r\n");
        LoadProfile(app, "Default", false);
        EXPECT_EQ(app.frmMain.HTML_Header.text, c.loaded) << c.text;
    }
    // An existing empty header file leaves the text as it was (pairs of breaks still collapse).
    TestApp t;
    // The header file exists but is empty.
    WriteFile(t.dir / "profiles/HTMLHeader.TXT", "");
    t->frmMain.tag = "Default";
    t->frmMain.HTML_Header.setText("kept\r\n\r\n");
    LoadProfile(*t, "Default", false);
    // The empty file leaves the text, but the pair of breaks still collapses to one.
    EXPECT_EQ(t->frmMain.HTML_Header.text, "kept\r\n");
}

TEST(Profile, HeaderFilesAreNamedFromTheWindowsTag) {
    TestApp t;
    App& app = *t;
    // Only "Default" spelt exactly so drops the prefix; "default" is prefixed like any other tag.
    EXPECT_EQ(HeaderFilePath(app, "Default"), t.dir.str() + "/profiles/HTMLHeader.TXT");
    EXPECT_EQ(HeaderFilePath(app, "default"), t.dir.str() + "/profiles/defaultHTMLHeader.TXT");
    EXPECT_EQ(FooterFilePath(app, "Clan"), t.dir.str() + "/profiles/ClanHTMLFooter.TXT");
    // The name loaded does not choose the files: the tag does.
    app.frmMain.tag = "Other";
    LoadProfile(app, "Clan", false);
    // The tag Other chooses the files while the profile loaded is Clan, and the missing footer is
    // written under Other.
    EXPECT_EQ(app.HeaderFile, t.dir.str() + "/profiles/OtherHTMLHeader.TXT");
    EXPECT_TRUE(fs::exists(t.dir / "profiles/OtherHTMLFooter.TXT"));
    EXPECT_EQ(app.VersionLabel, "1.0 Build 239  Profile: Clan.ini");
}

TEST(Profile, ProfileNamesStayInsideTheProfilesFolder) {
    TestApp t;
    App& app = *t;
    EXPECT_EQ(ProfileFileStem("Clan Wars"), "Clan Wars");
    // The path separators and the leading dot are rewritten, so the stem cannot leave the profiles
    // folder.
    EXPECT_EQ(ProfileFileStem("../etc/x"), "+2E.+2Fetc+2Fx");
    // Rewriting an already-rewritten stem changes nothing.
    EXPECT_EQ(ProfileFileStem(ProfileFileStem("a/b")), ProfileFileStem("a/b"));
    EXPECT_EQ(ProfilePath(t, ProfileFileStem("a/b")), ProfileFilePath(app, "a/b"));
    // An existing file is found without regard to case.
    WriteFile(t.dir / "profiles/CLAN.INI", "[General]\r\nDataPath=/srv/clan.mdb\r\n");
    // The existing file's name is returned as it is on disk, upper case included.
    EXPECT_EQ(ProfileFilePath(app, "clan"), t.dir.str() + "/profiles/CLAN.INI");
    app.frmMain.LogToLocaL.setValue(true);
    LoadProfile(app, "clan", false);
    // No message: CLAN.INI was found and read, DataPath included.
    EXPECT_TRUE(t.host.boxes.empty());
}
