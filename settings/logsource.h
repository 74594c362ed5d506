// Where the logs come from and where the pages go: the two option pairs, the log file list AllLogFiles and the
// output folder Output_Path, kept consistent with the local drive, folder and log lists and the remote folder
// boxes. Local folders are native paths ("/"); the folder lists show a folder without its final "/".
//
// Every assignment below runs the handler of the control it changes, as a user's change does. Two tags stop
// the handlers from feeding each other: lbLocalLogFileDir's tag reads "Changing" while its handler writes the
// folder into AllLogFiles, and AllLogFiles' tag reads "Changing" while its handler moves the folder list. The
// profile load sets Output_Path's tag to "LoadingBadPath" while it points the output folder list elsewhere.
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;
class Frame;

inline constexpr const char* kChangingTag = "Changing";
inline constexpr const char* kLoadingBadPathTag = "LoadingBadPath";

// The drive (file system root or mount point) that holds a folder.
std::string DriveOf(const std::vector<std::string>& drives, const std::string& folder);
// A folder as a folder list shows it: without its final "/" (the root stays "/").
std::string FolderListPath(std::string folder);

// One frame of a pair usable, the other not.
void UseFramePair(Frame& on, Frame& off);

// The log source options.
void LogToLocaL_Click(App& app);
void LogToRemote_Click(App& app);
// The destination options.
void OutStatToLocal_Click(App& app);
void OutStatToRemote_Click(App& app);

// With the remote log source, remotelogpath follows the folder of the list's first entry; with the local one,
// the log folder list moves to that folder when it exists.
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

// AllLogFiles rebuilt from the ticked logs, the last ticked first, the caret at its end.
void Loglist_Click(App& app);
// Ticks every log, or unticks them all when the first is ticked.
void Loglist_DblClick(App& app);

// Binds the handlers above to their controls.
void WireLogSourceHandlers(App& app);

} // namespace hm
