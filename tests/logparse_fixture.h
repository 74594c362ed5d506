// Small log fixtures for the log-parser tests: a log file written into the test's folder and split into rounds.
#pragma once
#include <string>

#include "base/console.h"
#include "logparse/rounds.h"
#include "support/testing.h"

namespace hm::test {

// Writes `content` as a log file under the test's folder and splits it; returns the round count.
inline long SplitText(TestApp& t, const std::string& content, RoundArray& rounds,
                      const std::string& name = "games_mp.log") {
    auto path = t.dir.path() / name;
    WriteFile(path, content);
    return SplitLogIntoRounds(*t, path.string(), rounds);
}

// The warnings log of the test's program folder.
inline std::string Warnings(TestApp& t) { return t.file("Warnings.txt"); }

} // namespace hm::test
