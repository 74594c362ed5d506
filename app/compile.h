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

// What a Compile with an empty log list says after "Invalid log file" (console and warnings, and in a box for a
// person's own click): what is missing and where to choose it.
inline constexpr const char* kNoLogChosen =
    "No log file is chosen, nothing is read : tick one in the list of \"Local log file path\" on the Log File tab, "
    "or pick one from \"Remote log file\" there";

// Runs the whole job; returns when it has ended, normally or at a failure. Every end unlocks the window; an error
// that no step checks for is written to the console and the warnings log; an unattended run that fails leaves a
// non-zero ExitStatus.
void GoButton_Click(App& app);

// Runs a job's body; an exception becomes the console and warnings line "Error during <job> : <text>", and in
// automatic mode a non-zero ExitStatus. False when the body threw.
[[nodiscard]] bool RunJobStep(App& app, const std::string& job, const std::function<void()>& body);
// Marks the job as failed for an unattended run.
void NoteJobFailure(App& app);

// Binds the Compile and Re-run buttons.
void WireCompileHandlers(App& app);

} // namespace hm
