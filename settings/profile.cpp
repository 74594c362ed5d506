// Named profiles.
#include "settings/profile.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "settings/defaultheader.h"
#include "base/ini.h"
#include "settings/logsource.h"
#include "settings/mainsettings.h"
#include "settings/schedulerslots.h"
#include "settings/scramble.h"
#include "store/schema.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

// ---- reading values ----

// A decimal number as typed: optional sign, digits with an optional fraction.
bool ParseDecimal(const std::string& s, double& out) {
    std::string t = Trim(s);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    bool digits = false, dot = false;
    for (size_t j = i; j < t.size(); ++j) {
        if (t[j] >= '0' && t[j] <= '9') digits = true;
        else if (t[j] == '.' && !dot) dot = true;
        else return false;
    }
    if (!digits) return false;
    out = std::strtod(t.c_str(), nullptr);
    return true;
}

// "True"/"False" in any case, or a number (0 off, any other on).
bool ParseTruth(const std::string& s, bool& on) {
    if (IEquals(s, "True")) { on = true; return true; }
    if (IEquals(s, "False")) { on = false; return true; }
    double n = 0;
    if (!ParseDecimal(s, n)) return false;
    on = n != 0;
    return true;
}

// A check-box value: 0 or 1.
bool ParseCheck(const std::string& s, int& value) {
    long long n = 0;
    if (!ParseWholeNumber(s, n, true) || (n != 0 && n != 1)) return false;
    value = static_cast<int>(n);
    return true;
}

// The whole number that the first five characters of a port box begin with (0 when none).
long long PortNumber(const std::string& s) {
    const double n = std::floor(LeadingNumber(Left(s, 5)));
    // Five characters with an exponent ("1e99") read far beyond any port: such a box holds no port (0).
    return std::fabs(n) < 1e15 ? static_cast<long long>(n) : 0;
}

// A port loads as its number when it is a valid port (1 to 65535), else as the fallback.
std::string PortRule(const std::string& s, const char* fallback) {
    long long n = PortNumber(s);
    return n >= 1 && n <= 65535 ? std::to_string(n) : std::string(fallback);
}

// Ranking thresholds: a whole number from 0 to 99999 stays as written, anything else becomes "1".
std::string ThresholdRule(const std::string& s) {
    long long n = 0;
    return ParseWholeNumber(s, n, true) && n >= 0 && n <= 99999 ? s : std::string("1");
}

// A Windows drive letter at the start of a path ("C:") is lower-cased; native paths stay as they are.
std::string LowerDriveLetter(std::string s) {
    if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        s[0] = LowerChar1252(s[0]);
    return s;
}

bool IsFolder(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool IsFile(const std::string& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

std::string InProfiles(const App& app, const std::string& fileName) {
    std::string folder = app.Folder("profiles");
    fs::path found = FindFileNoCase(folder, fileName);
    return found.empty() ? JoinPath(folder, fileName) : found.string();
}

void SetCheck(CheckBox& box, const std::string& value, int def) {
    int v = def;
    ParseCheck(value, v);
    box.setValue(v);
}

// Sets an option pair from a truth value: the partner gets the opposite (its Click runs when it is turned on).
bool SetOption(OptionButton& on, OptionButton& partner, const std::string& value, bool def) {
    bool v = def;
    ParseTruth(value, v);
    on.setValue(v);
    partner.setValue(!v);
    return v;
}

// ---- the load rules that act on folders ----

// The local log list: the log folder list shows the folder of its first entry, or the current folder when that
// folder does not exist (or the entry has none). The list keeps its text as read in every case: its logs are read
// by the next run wherever they are.
void ApplyLogListRule(App& app) {
    MainForm& f = app.frmMain;
    const std::string current = CurrentFolder();
    if (!f.LogToLocaL.value || f.AllLogFiles.text.empty()) {
        f.lbLocalLogFileDir.setPath(current);
        return;
    }
    f.AllLogFiles.setText(LowerDriveLetter(f.AllLogFiles.text));
    const std::string& list = f.AllLogFiles.text;
    std::string first = list.substr(0, list.find(';'));
    size_t slash = first.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : first.substr(0, slash + 1);
    f.lbLocalLogFileDir.setPath(!folder.empty() && IsFolder(folder) ? FolderListPath(folder) : current);
}

// The output folder: local output takes the stored folder (with a final "/"), remote output the remote folder.
void ApplyOutputPathRule(App& app, const std::string& stored) {
    MainForm& f = app.frmMain;
    if (!f.OutStatToLocal.value) {
        std::string remote = f.RemoteOutputPath.text;
        if (!EndsWith(remote, "/")) remote += "/";
        f.Output_Path.setText(remote);
        return;
    }
    std::string path = stored;
    if (!path.empty()) {
        path = LowerDriveLetter(path);
        if (!EndsWith(path, "/")) path += "/";
    }
    f.Output_Path.setText(path);
    if (!path.empty() && IsFolder(path)) {
        f.lbOutToLocalDir.setPath(FolderListPath(path));
    } else {
        // A folder that does not exist, or none: the folder list shows the current folder to browse from, while
        // Output_Path keeps what was loaded (its change handler leaves Output_Path alone while the tag says so).
        f.Output_Path.setTag(kLoadingBadPathTag);
        f.lbOutToLocalDir.setPath(CurrentFolder());
        f.Output_Path.setTag("");
    }
}

// ---- header and footer ----

// Reads a header or footer file into its box: its lines, each followed by CR LF (an empty file leaves the text),
// then every pair of consecutive line breaks taken as one. A missing file gets its default written.
void LoadPageText(App& app, TextBox& box, const std::string& file, void (*writeDefault)(App&)) {
    if (!IsFile(file)) {
        writeDefault(app);
        return;
    }
    std::string content, text = box.text;
    if (ReadFileBytes(file, content) && !content.empty()) text = JoinCrLf(SplitListLines(content));
    box.setText(ReplaceAll(text, "\r\n\r\n", "\r\n"));
}

// ---- saving ----

const char* CheckForm(const CheckBox& box) { return box.value == 1 ? "1" : "0"; }
const char* OptionForm(const OptionButton& o) { return o.value ? "-1" : "0"; }

// Makes profiles/<name>.bak once: the old profile moves there (so the save writes a fresh file), or, without
// one, the .bak holds "Dummy". Either is readable by its owner only.
void MakeBackupOnce(const std::string& ini, const std::string& bak) {
    if (IsFile(bak)) return;
    if (!IsFile(ini)) {
        WriteFileAtomic(bak, "Dummy\r\n", FileAccess::OwnerOnly);
        return;
    }
    std::error_code ec;
    fs::rename(ini, bak, ec);
    if (ec) return;  // the profile stays where it is and is updated in place
    fs::permissions(bak, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

} // namespace

std::string BuildProfileLabel(const std::string& name) {
    return std::to_string(HOLLOWMERE_VERSION_MAJOR) + "." + std::to_string(HOLLOWMERE_VERSION_MINOR) + " Build " +
           std::to_string(HOLLOWMERE_VERSION_REVISION) + "  Profile: " + name + ".ini";
}

std::string ProfileNameInUse(const App& app) {
    return app.frmMain.tag.empty() ? std::string("Default") : app.frmMain.tag;
}

std::string ProfileFileStem(const std::string& name) {
    if (name.empty()) return SafeFileStem(name);
    std::string stem;
    bool firstPiece = true;
    for (const auto& piece : Split(name, "+")) {
        if (!firstPiece) stem += '+';
        if (!piece.empty()) stem += SafeFileStem(piece);
        firstPiece = false;
    }
    return stem;
}

std::string ProfileFilePath(const App& app, const std::string& name) {
    return InProfiles(app, ProfileFileStem(name) + ".ini");
}
std::string ProfileBackupPath(const App& app, const std::string& name) {
    return InProfiles(app, ProfileFileStem(name) + ".bak");
}
std::string HeaderFilePath(const App& app, const std::string& profileName) {
    return InProfiles(app, (profileName == "Default" ? "" : ProfileFileStem(profileName)) + "HTMLHeader.TXT");
}
std::string FooterFilePath(const App& app, const std::string& profileName) {
    return InProfiles(app, (profileName == "Default" ? "" : ProfileFileStem(profileName)) + "HTMLFooter.TXT");
}

void LoadProfile(App& app, const std::string& name, bool progress) {
    MainForm& f = app.frmMain;
    auto step = [&] {
        if (!progress) return;
        app.frmSplash.StartupInfo.setCaption(app.frmSplash.StartupInfo.caption + ".");
        app.host.DoEvents();
    };

    app.VersionLabel = BuildProfileLabel(name);
    f.caption = "Hollowmere V " + app.VersionLabel;

    const std::string path = ProfileFilePath(app, name);
    IniFile ini;
    if (IsFile(path)) {
        ini.Load(path);
        if (ini.Get("General", "DataPath", "Missing", kProfileBuffer) == "Missing")
            ShowMessage(app, kBadProfileMessage, vbOKOnly, "Profile");
    }
    auto get = [&](const char* section, const std::string& key, const std::string& def) {
        return ini.Get(section, key, def, kProfileBuffer);
    };
    auto text = [&](TextBox& box, const char* section, const char* key, const std::string& def) {
        box.setText(get(section, key, def));
    };
    auto check = [&](CheckBox& box, const char* section, const char* key, int def) {
        SetCheck(box, get(section, key, std::to_string(def)), def);
    };

    // General
    text(f.Datapath, "General", "DataPath", app.Folder("database") + "/temp.mdb");

    // Scheduler, slot by slot: the time before the tick, so that a time that cannot come leaves its slot unticked.
    for (int i = 0; i < 6; ++i) {
        std::string n = std::to_string(i);
        int enabled = 0;
        ParseCheck(get("Scheduler", "Enabled" + n, "0"), enabled);
        const std::string hour = get("Scheduler", "Hour" + n, "12");
        std::string minute = get("Scheduler", "Min" + n, "00");
        if (minute.size() < 2) minute = "0" + minute;
        LoadSchedulerSlot(app, i, enabled, hour, minute);
    }

    // Database
    long long jet = 4;
    if (!ParseWholeNumber(get("Database", "JetVersion", "4"), jet, true) || jet < -32768 || jet > 32767) jet = 4;
    app.JetVersion = static_cast<int>(jet);
    ChooseJetProvider(app);
    if (SetOption(f.optUseTempDb, f.optUsePermDb, get("Database", "optUseTempDb", "True"), true))
        OfferCompile(app, true);
    step();
    check(f.KeepTemp, "Database", "KeepTemp", 0);
    check(f.IncludeHeaders, "Database", "IncludeHeaders", 0);
    check(f.AutoMergeByGuid, "Database", "AutoMergeByGuid", 0);
    check(f.CorrectRoundCount1, "Database", "CorrectRoundCount", 1);
    check(f.CorrectRoundCount2, "Database", "CorrectRoundCount", 1);
    check(f.CleanupUnused, "Database", "CleanupUnused", 1);

    // LogFile
    SetOption(f.LogToLocaL, f.LogToRemote, get("LogFile", "LogToLocaL", "1"), true);
    text(f.logserver, "LogFile", "logserver", "");
    text(f.loglogin, "LogFile", "loglogin", "");
    f.logpass.setText(UnscrambleText(get("LogFile", "logpass", ""), true));
    check(f.SaveCheck, "LogFile", "SaveCheck", 1);
    check(f.IncludeProfileNameInArchive, "LogFile", "IncludeProfileNameInArchive", 0);
    check(f.DelCheck, "LogFile", "DelCheck", 0);
    f.DownloadPort.setText(PortRule(get("LogFile", "DownloadPort", ""), "21"));
    text(f.remotelogpath, "LogFile", "remotelogpath", "");
    text(f.AllLogFiles, "LogFile", "AllLogFiles", "");
    ApplyLogListRule(app);
    check(f.UseActiveOnLog, "LogFile", "UseActiveOnLog", 0);
    check(f.CDFirst, "LogFile", "CDFirst", 0);

    // GameServer
    SetOption(f.GameServerRunning, f.GameServerNotRunning, get("GameServer", "GameServerRunning", "False"), false);
    step();
    text(f.OnlineAdress, "GameServer", "OnlineAdress", "");
    f.OnlinePort.setText(PortRule(get("GameServer", "OnlinePort", ""), "28960"));
    f.RconPassword.setText(UnscrambleText(get("GameServer", "Rcon", ""), true));
    text(f.ServerMessage, "GameServer", "ServerMessage", "");

    // OutputFolder
    text(f.outputserver, "OutputFolder", "outputserver", "");
    text(f.outputlogin, "OutputFolder", "outputlogin", "");
    f.outputpass.setText(UnscrambleText(get("OutputFolder", "outputpass", ""), true));
    SetOption(f.OutStatToLocal, f.OutStatToRemote, get("OutputFolder", "OutStatToLocal", "True"), true);
    text(f.RemoteOutputPath, "OutputFolder", "RemoteOutputPath", "/");
    // A missing key leaves the output folder unset (the job then refuses to run), never the working folder.
    ApplyOutputPathRule(app, get("OutputFolder", "lbOutToLocalDir", ""));
    f.UploadPort.setText(PortRule(get("OutputFolder", "UploadPort", ""), "21"));
    check(f.UseActiveOnOutput, "OutputFolder", "UseActiveOnOutput", 0);

    // Filters
    f.Ranked.setText(ThresholdRule(get("Filters", "Ranked", "1")));
    f.MinRoundsToRank.setText(ThresholdRule(get("Filters", "MinRoundsToRank", "1")));
    text(f.pruning, "Filters", "pruning", "0");

    // OutputOptions
    f.PlayerStat.setText(get("OutputOptions", "PlayerStat", "score"));
    f.IndexPage.setText(get("OutputOptions", "IndexPage", "Server"));
    f.ListeLanguage.setText(get("OutputOptions", "ListeLanguage", "English"));
    text(f.infoName1, "OutputOptions", "infoName1", "");
    text(f.infoName2, "OutputOptions", "infoName2", "");
    text(f.infoValue1, "OutputOptions", "infoValue1", "");
    text(f.infoValue2, "OutputOptions", "infoValue2", "");
    check(f.ShowWeapons, "OutputOptions", "ShowWeapons", 0);
    check(f.DivideSkill, "OutputOptions", "DivideSkill", 1);
    check(f.ExtraTables, "OutputOptions", "ExtraTables", 0);
    check(f.NoHTML, "OutputOptions", "NoHTML", 0);
    check(f.NoSubtract, "OutputOptions", "NoSubtract", 0);
    check(f.ShowTime, "OutputOptions", "ShowTime", 0);
    check(f.DisplayPlayerImages, "OutputOptions", "DisplayPlayerImages", 0);
    check(f.ShowMaps, "OutputOptions", "ShowMaps", 0);
    check(f.DisplayLocationImages, "OutputOptions", "DisplayLocationImages", 0);
    check(f.ShowAwards, "OutputOptions", "ShowAwards", 1);
    check(f.JScriptNeeded, "OutputOptions", "JScriptNeeded", 0);
    text(f.WeaponImageExt, "OutputOptions", "WeaponImageExt", "gif");
    text(f.MapImageExt, "OutputOptions", "MapImageExt", "jpg");
    text(f.PlayerImageExt, "OutputOptions", "PlayerImageExt", "jpg");
    text(f.LocationImageExt, "OutputOptions", "LocationImageExt", "jpg");
    text(f.AwardImageExt, "OutputOptions", "AwardImageExt", "gif");
    step();
    text(f.OtherImageExt, "OutputOptions", "OtherImageExt", "gif");
    std::string images = get("OutputOptions", "ImagePath", "Images/");
    if (!images.empty() && !EndsWith(images, "/")) images += "/";
    f.ImagePath.setText(images);
    app.BackDropFile = get("OutputOptions", "BackDropFile", "Back");
    step();

    // Header and footer of the current profile (the window's tag, not the name loaded).
    app.HeaderFile = HeaderFilePath(app, app.ProfileName());
    LoadPageText(app, f.HTML_Header, app.HeaderFile, WriteDefaultHeader);
    app.FooterFile = FooterFilePath(app, app.ProfileName());
    LoadPageText(app, f.HTML_Footer, app.FooterFile, WriteDefaultFooter);
    FollowLoadedOptions(app);
    f.keptLogFiles.clear();   // the profile holds one log list: that of its log source
    MarkProfileUnchanged(app);
}

namespace {

// Writes every setting of the window into ini, as a save of the profile does; `secret` gives the stored form of
// a password.
void PutSettings(const App& app, IniFile& ini, const std::function<std::string(const std::string&)>& secret) {
    const MainForm& f = app.frmMain;
    auto put = [&](const char* section, const std::string& key, const std::string& value) {
        ini.Set(section, key, value);
    };

    put("General", "DataPath", f.Datapath.text);

    for (int i = 0; i < 6; ++i) {
        std::string n = std::to_string(i);
        put("Scheduler", "Enabled" + n, CheckForm(f.Autocheck[i]));
        put("Scheduler", "Hour" + n, f.autohour[i].text);
        put("Scheduler", "Min" + n, f.autominute[i].text);
    }

    put("Database", "optUseTempDb", OptionForm(f.optUseTempDb));
    put("Database", "KeepTemp", CheckForm(f.KeepTemp));
    put("Database", "JetVersion", std::to_string(app.JetVersion));
    put("Database", "IncludeHeaders", CheckForm(f.IncludeHeaders));
    put("Database", "AutoMergeByGuid", CheckForm(f.AutoMergeByGuid));
    put("Database", "CorrectRoundCount", CheckForm(f.CorrectRoundCount1));
    put("Database", "CleanupUnused", CheckForm(f.CleanupUnused));

    put("LogFile", "LogToLocaL", OptionForm(f.LogToLocaL));
    put("LogFile", "logserver", f.logserver.text);
    put("LogFile", "loglogin", f.loglogin.text);
    put("LogFile", "logpass", secret(f.logpass.text));
    put("LogFile", "SaveCheck", CheckForm(f.SaveCheck));
    put("LogFile", "IncludeProfileNameInArchive", CheckForm(f.IncludeProfileNameInArchive));
    put("LogFile", "DelCheck", CheckForm(f.DelCheck));
    put("LogFile", "DownloadPort", std::to_string(PortNumber(f.DownloadPort.text)));
    put("LogFile", "remotelogpath", f.remotelogpath.text);
    put("LogFile", "AllLogFiles", f.AllLogFiles.text);
    put("LogFile", "UseActiveOnlog", CheckForm(f.UseActiveOnLog));
    put("LogFile", "CDFirst", CheckForm(f.CDFirst));

    put("GameServer", "GameServerRunning", f.GameServerRunning.value ? "True" : "False");
    put("GameServer", "OnlineAdress", f.OnlineAdress.text);
    put("GameServer", "OnlinePort", f.OnlinePort.text);
    put("GameServer", "Rcon", secret(f.RconPassword.text));
    put("GameServer", "ServerMessage", f.ServerMessage.text);

    put("OutputFolder", "OutStatToLocal", OptionForm(f.OutStatToLocal));
    put("OutputFolder", "outputserver", f.outputserver.text);
    put("OutputFolder", "outputlogin", f.outputlogin.text);
    put("OutputFolder", "outputpass", secret(f.outputpass.text));
    put("OutputFolder", "UploadPort", std::to_string(PortNumber(f.UploadPort.text)));
    put("OutputFolder", "RemoteOutputPath", f.RemoteOutputPath.text);
    if (f.OutStatToLocal.value) put("OutputFolder", "lbOutToLocalDir", f.Output_Path.text);
    put("OutputFolder", "UseActiveOnOutput", CheckForm(f.UseActiveOnOutput));

    put("Filters", "Ranked", f.Ranked.text);
    put("Filters", "MinRoundsToRank", f.MinRoundsToRank.text);
    put("Filters", "pruning", f.pruning.text);

    put("OutputOptions", "PlayerStat", f.PlayerStat.text);
    put("OutputOptions", "IndexPage", f.IndexPage.text);
    put("OutputOptions", "ListeLanguage", f.ListeLanguage.text);
    put("OutputOptions", "infoName1", f.infoName1.text);
    put("OutputOptions", "infoName2", f.infoName2.text);
    put("OutputOptions", "infoValue1", f.infoValue1.text);
    put("OutputOptions", "infoValue2", f.infoValue2.text);
    put("OutputOptions", "DivideSkill", CheckForm(f.DivideSkill));
    put("OutputOptions", "ExtraTables", CheckForm(f.ExtraTables));
    put("OutputOptions", "NoHTML", CheckForm(f.NoHTML));
    put("OutputOptions", "NoSubtract", CheckForm(f.NoSubtract));
    put("OutputOptions", "ShowTime", CheckForm(f.ShowTime));
    put("OutputOptions", "ShowWeapons", CheckForm(f.ShowWeapons));
    put("OutputOptions", "DisplayPlayerImages", CheckForm(f.DisplayPlayerImages));
    put("OutputOptions", "ShowMaps", CheckForm(f.ShowMaps));
    put("OutputOptions", "DisplayLocationImages", CheckForm(f.DisplayLocationImages));
    put("OutputOptions", "ImagePath", f.ImagePath.text);
    put("OutputOptions", "ShowAwards", CheckForm(f.ShowAwards));
    put("OutputOptions", "JScriptNeeded", CheckForm(f.JScriptNeeded));
    put("OutputOptions", "WeaponImageExt", f.WeaponImageExt.text);
    put("OutputOptions", "MapImageExt", f.MapImageExt.text);
    put("OutputOptions", "PlayerImageExt", f.PlayerImageExt.text);
    put("OutputOptions", "LocationImageExt", f.LocationImageExt.text);
    put("OutputOptions", "AwardImageExt", f.AwardImageExt.text);
    put("OutputOptions", "OtherImageExt", f.OtherImageExt.text);
    put("OutputOptions", "BackDropFile", app.BackDropFile);
}

// The settings of the window as a save writes them, with the header and footer.
std::string SettingsAsSaved(const App& app) {
    IniFile ini;
    PutSettings(app, ini, [](const std::string& password) { return password; });   // compared, never written
    return ini.Text() + '\0' + app.frmMain.HTML_Header.text + '\0' + app.frmMain.HTML_Footer.text;
}

} // namespace

void MarkProfileUnchanged(App& app) { app.frmMain.settingsAsSaved = SettingsAsSaved(app); }

bool ProfileChanged(const App& app) {
    const std::string& kept = app.frmMain.settingsAsSaved;
    return kept.empty() || kept != SettingsAsSaved(app);
}

bool SaveProfile(App& app, const std::string& name) {
    const MainForm& f = app.frmMain;
    const std::string path = ProfileFilePath(app, name);
    MakeBackupOnce(path, ProfileBackupPath(app, name));

    IniFile ini;
    if (IsFile(path)) ini.Load(path);  // after the first save the file is updated key by key
    PutSettings(app, ini, [&app](const std::string& password) { return ScrambleText(app, password, true); });

    bool saved = ini.Save(path, IniFileMode::OwnerOnly);
    if (!saved) ReportWriteFailure(app, path);

    if (!app.HeaderFile.empty()) saved = WritePageTextFile(app, app.HeaderFile, f.HTML_Header.text) && saved;
    if (!app.FooterFile.empty()) saved = WritePageTextFile(app, app.FooterFile, f.HTML_Footer.text) && saved;
    if (saved && name == app.frmMain.tag) MarkProfileUnchanged(app);
    return saved;
}

bool SaveCurrentProfile(App& app) {
    const std::string& name = app.frmMain.tag;
    if (name.empty()) return SaveProfile(app, "Default");
    app.HeaderFile = HeaderFilePath(app, name);
    app.FooterFile = FooterFilePath(app, name);
    return SaveProfile(app, name);
}

} // namespace hm
