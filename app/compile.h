// The Compile job: the handler of the Compile button, also started by the scheduler and by an unattended run.
// It prepares the database, reads the logs, writes the skills, builds the pages into temp and publishes them.
#pragma once
#include <functional>
#include <string>

namespace hm {

struct App;
class Db;

// How long a job waits for the write lock of a permanent database that another program holds (a program folder
// of its own sharing the database): longer than that program's longest unit of work, a log's passes.
inline constexpr int kSharedDatabaseWaitSeconds = 600;

// Runs the whole job; returns when it has ended, normally or at a failure. Every end unlocks the window; an error
// that no step checks for is written to the console and the warnings log; an unattended run that fails leaves a
// non-zero ExitStatus.
void GoButton_Click(App& app);

// How Re-run's publishing differs from the job's.
struct PublishOptions {
    bool yieldAfterClearing = true;   // one yield after "Clearing output folder : OK"
    bool fileListLines = true;        // the "Getting file list" console lines
};

// The local publishing: moves every file of temp into the staging folder on the output's file system (a copy
// where temp lies on another file system), flushes them, renames each over its live name and then removes the
// output folder's "*.html" pages it did not produce, so the site is always whole, old or new. A page that could
// not be staged leaves every page in temp and the site as it was; a page whose rename failed stays in temp; both
// are reported. Refuses (console line "Invalid output path") a folder that is the file system root or one of the
// program's own folders. True when every file moved.
[[nodiscard]] bool PublishToOutputFolder(App& app);
[[nodiscard]] bool PublishToOutputFolder(App& app, const PublishOptions& options);

// A folder the publishing may clear and fill: not a file system root, not AppPath, not a data folder of the
// program nor a folder inside one.
bool IsSafeOutputFolder(const App& app, const std::string& folder);
// The folder inside the output folder where the publishing stages its pages (removed when it ends).
std::string StagingFolder(const std::string& outputFolder);
// Moves the pages a cut-short publishing left in the output folder's staging folder back into temp (a page temp
// already holds is kept there) and removes the staging folder; a page that cannot be moved is reported and the
// staging folder kept.
void RecoverStagedPages(App& app, const std::string& outputFolder);

// Runs a job's body; an exception becomes the console and warnings line "Error during <job> : <text>", and in
// automatic mode a non-zero ExitStatus. False when the body threw.
[[nodiscard]] bool RunJobStep(App& app, const std::string& job, const std::function<void()>& body);
// Marks the job as failed for an unattended run.
void NoteJobFailure(App& app);

// Binds the Compile and Re-run buttons.
void WireCompileHandlers(App& app);

} // namespace hm
