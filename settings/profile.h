// Named profiles: every run setting of the main window kept in profiles/<name>.ini (eight sections), the page
// header and footer in two text files beside it, and a one-time backup <name>.bak made by the first save.
#pragma once
#include <string>

namespace hm {

struct App;

// "<major>.<minor> Build <revision>  Profile: <name>.ini"
std::string BuildProfileLabel(const std::string& name);
// The name of the profile in use: the main window's tag, "Default" when it has none.
std::string ProfileNameInUse(const App& app);

// The file-name stem of a profile: the name with every byte that cannot stand in a file name written as "+" and
// two hex digits ("+" itself is kept, so the stem of a stem is itself and a profile listed by its file name
// loads that file).
std::string ProfileFileStem(const std::string& name);
// profiles/<stem>.ini and profiles/<stem>.bak; an existing file whose name differs only in case is used.
std::string ProfileFilePath(const App& app, const std::string& name);
std::string ProfileBackupPath(const App& app, const std::string& name);
// The header and footer files of a profile: profiles/<stem>HTMLHeader.TXT and profiles/<stem>HTMLFooter.TXT;
// for the profile named exactly "Default" just profiles/HTMLHeader.TXT and profiles/HTMLFooter.TXT.
std::string HeaderFilePath(const App& app, const std::string& profileName);
std::string FooterFilePath(const App& app, const std::string& profileName);

// Reads a profile into the main window's controls (their handlers run as for a user change), JetVersion,
// JetProvider and BackDropFile; then the header and footer files of ProfileName (the window's tag), writing the
// defaults when they are missing. With progress, a "." is added to the splash window's StartupInfo and the
// message loop gets a turn at four points.
void LoadProfile(App& app, const std::string& name, bool progress);
// Makes the backup once, writes every setting to the profile (readable by its owner only), then HTML_Header to
// HeaderFile and HTML_Footer to FooterFile. False when a file could not be written (said by a console and
// warnings line "Could not write <file>").
bool SaveProfile(App& app, const std::string& name);
// Saves the window's settings as the current profile, as closing the window does: under the window's tag (the
// header and footer into that profile's files), or as the Default profile when the tag is empty. False when a
// file could not be written.
bool SaveCurrentProfile(App& app);

// Notes the window's settings (with the header and footer) as those of the current profile's file: after a load,
// after the switch or start-up that shows it, and after a save of it.
void MarkProfileUnchanged(App& app);
// Whether the window's settings differ from those last noted (or none were): a load of the current profile from
// its file would undo a change.
bool ProfileChanged(const App& app);

// The message shown when a profile file exists but has no DataPath.
inline constexpr const char* kBadProfileMessage = "Sorry the config file is not correct\r\ndefaults will be used";

} // namespace hm
