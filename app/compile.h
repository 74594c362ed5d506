// The Compile job: the handler of the Compile button, also started by the scheduler and by an unattended run.
// It prepares the database, reads the logs, writes the skills, builds the pages into temp and publishes them.
#pragma once
#include <functional>
#include <string>

#include "base/dbwait.h"

namespace hm {

struct App;
class Db;

// How long a job waits for the write lock of a permanent database that another program holds (a program folder
// of its own sharing the database): longer than that program's longest unit of work, a log's passes.
inline constexpr int kSharedDatabaseWaitSeconds = kDatabaseWaitSeconds;

// What a Compile with an empty log list says after "Invalid log file" (console and warnings, and in a box for a
// person's own click): what is missing and where to choose it.
inline constexpr const char* kNoLogChosen =
    "No log file is chosen, nothing is read : tick one in the list of \"Local log file path\" on the Log File tab, "
    "or pick one from \"Remote log file\" there";

// Runs the whole job; returns when it has ended, normally or at a failure. Every end unlocks the window; an error
// that no step checks for is written to the console and the warnings log; an unattended run that fails leaves a
// non-zero ExitStatus. A database another program holds locked is waited for through the window (base/dbwait.h),
// the read of the figures after the job included; a job that fails leaves the database tab as it was.
void GoButton_Click(App& app);

// Runs a job's body; an exception becomes the console and warnings line "Error during <job> : <text>", and in
// automatic mode a non-zero ExitStatus. False when the body threw.
[[nodiscard]] bool RunJobStep(App& app, const std::string& job, const std::function<void()>& body);
// Marks the job as failed for an unattended run.
void NoteJobFailure(App& app);

// How many times the page step is made at most when another program changes the database's tables under it.
inline constexpr int kPageStepTries = 3;

// The page step (MakeStat) into an emptied temp folder. Another program folder sharing the database may change
// its tables while the pages are made: its removal of unused columns drops an item's columns after this step read
// which columns there are, and the step then fails on the database ("no such column"). Such a step is made again
// from the tables as they now are, with the console line "The tables of the database were changed by another
// program while the pages were made (<error>) : they are made again", up to kPageStepTries times in all. A
// failure on a database whose tables did not change, or at the last try, is thrown as before.
struct PageStepResult;
[[nodiscard]] PageStepResult MakePages(App& app, Db& connection);

// Binds the Compile and Re-run buttons.
void WireCompileHandlers(App& app);

} // namespace hm
