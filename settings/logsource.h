// Where the logs come from and where the pages go: the two option pairs, the log file list AllLogFiles and the
// output folder Output_Path, kept consistent with the local drive, folder and log lists and the remote folder
// boxes. Local folders are native paths ("/"); the folder lists show a folder without its final "/".
//
// The log file list is the user's: the window never drops an entry of it. The log list Loglist shows the .log
// files of the folder shown, ticked where the list names them (as the Compile job finds an entry's files); a
// tick adds the log at the list's end, an untick takes out the entries naming that log alone, and every other
// entry (other folders, wildcards, remote paths) stays where it is. Browsing folders leaves the list as it is.
//
// Every assignment below runs the handler of the control it changes, as a user's change does. Two tags stop
// the handlers from feeding each other: lbLocalLogFileDir's tag reads "Changing" while the ticks of its folder
// write AllLogFiles (the folder list then stays where it is), and AllLogFiles' tag reads "Changing" while its
// handler moves the folder list. The profile load sets Output_Path's tag to "LoadingBadPath" while it points the
// output folder list elsewhere.
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;

inline constexpr const char* kChangingTag = "Changing";
inline constexpr const char* kLoadingBadPathTag = "LoadingBadPath";

// The drive (file system root or mount point) that holds a folder.
std::string DriveOf(const std::vector<std::string>& drives, const std::string& folder);
// A folder as a folder list shows it: without its final "/" (the root stays "/").
std::string FolderListPath(std::string folder);
// The program's current folder ("/" when it cannot be read): where a folder list starts without a folder of its own.
std::string CurrentFolder();

// The log source options. Each keeps the log file list of the source left (keptLogFiles) and brings back the one
// kept for the source chosen: FTP and back leaves the local list as it was. A profile load forgets the kept list.
void LogToLocaL_Click(App& app);
void LogToRemote_Click(App& app);
// The destination options. Local output takes the folder of the output folder list; a list that shows no folder
// yet (the profile published by FTP) starts on the current folder, and the output folder stays empty until one is
// chosen.
void OutStatToLocal_Click(App& app);
void OutStatToRemote_Click(App& app);

// With the remote log source, remotelogpath follows the folder of the list's first entry; with the local one,
// the log folder list moves to that folder when it exists. The ticks then show the list.
void AllLogFiles_Change(App& app);
// With the FTP destination, RemoteOutputPath mirrors Output_Path.
void Output_Path_Change(App& app);
// With the local destination, a typed folder that exists moves the output folder and drive lists there.
void Output_Path_Validate(App& app);

// The local lists.
void lbLocalLogFileDir_Change(App& app);
void lbLocalLogFileDrv_Change(App& app);
void lbOutToLocalDir_change(App& app);
void lbOutToLocalDrv_Change(App& app);

// The local lists read their folders again: the logs of the log folder shown (with their ticks), and the
// sub-folders of the log and output folder lists. Run when their tab is shown and after each job, so that a log
// or a folder made meanwhile shows, and one removed goes.
void RefreshLocalLists(App& app);
// Ticks every log of the folder shown that the log file list names, and only those (no click handling runs).
void ShowLogListTicks(App& app);
// The log file list follows the ticks of the folder shown: a ticked log it does not name is added at its end, the
// entries naming an unticked log by its name are taken out, the caret goes to its end; the rest stays in place.
void Loglist_Click(App& app);
// Ticks every log, or unticks them all when the first is ticked; the list follows each tick.
void Loglist_DblClick(App& app);

// Binds the handlers above to their controls.
void WireLogSourceHandlers(App& app);

} // namespace hm
