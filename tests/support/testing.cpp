// Test support: a scripted host, a temporary program folder, and the paths of shared fixtures.
#include "support/testing.h"

#include "base/defaultconfigs.h"
#include "logparse/rounds.h"
#include "logparse/runcalc.h"
#include "store/columns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>
#include <zlib.h>

namespace hm::test {

// The box is recorded before anything runs, so onBox and later checks see it in `boxes`; `open`
// stays alive until the answer is returned, which keeps the box counted as open while onBox runs.
int ScriptedHost::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    boxes.push_back({prompt, buttons, title});
    BoxOpen open(*this);
    if (onBox) onBox(boxes.back());
    // Scripted answers are used one per box, in order; once they run out, the default below
    // answers.
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // With no scripted answer, an OK-only box gets OK and every other box gets No, so a question
    // the test did not script is declined.
    return ButtonSet(buttons) == vbOKOnly ? vbOK : vbNo;
}

// The title and default value are ignored; the prompt is recorded, and an empty text is returned
// once the scripted inputs run out.
std::string ScriptedHost::InputBox(const std::string& prompt, const std::string&, const std::string&) {
    inputPrompts.push_back(prompt);
    if (inputs.empty()) return "";
    std::string s = inputs.front();
    inputs.pop_front();
    return s;
}

TempDir::TempDir() {
    // The process id, a per-process counter and a random number together keep folder names apart,
    // both between objects in one test program and between test programs running at once.
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("hm-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}
// The error_code overload keeps a failed removal from throwing out of a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestApp::TestApp(bool makeFolders) {
    if (makeFolders)
        for (const char* f : {"language", "archive", "temp", "database", "config", "profiles", "export"})
            std::filesystem::create_directories(dir.path() / f);
    // dir and host are declared before app, so both exist when the App is built over them; the
    // handlers are wired only once the App exists.
    app = std::make_unique<App>(host, dir.str());
    WireHandlers(*app);
}

std::string TestApp::file(const std::string& rel) const { return ReadFile(dir.path() / rel); }

void WriteFile(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps "\r\n" byte for byte, and trunc replaces any earlier content whole.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const std::filesystem::path& p) {
    std::string s;
    ReadFileBytes(p, s);
    return s;
}

// A failed ASSERT returns only from this function, so the calling test goes on unless it checks
// for a fatal failure; gzclose must return Z_OK for the compressed file to be complete.
void WriteGzip(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    gzFile out = gzopen(p.c_str(), "wb");
    ASSERT_NE(out, nullptr) << p;
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
}

bool WriteDefaultLists(const App& app) {
    // The && chain stops at the first list that fails, so the lists after it are not written.
    return WriteDefaultMaps(app) && WriteDefaultLocations(app) && WriteDefaultWeapons(app) &&
           WriteDefaultGameTypes(app) && WriteDefaultObjectives(app) && WriteDefaultAdditionalSkill(app);
}

// ../shared/logs beside the checkout, or the folder $SHARED_LOGS names (as for scripts/fuzz-short.sh).
std::filesystem::path SharedLogsFolder() {
    const char* chosen = std::getenv("SHARED_LOGS");
    // An empty SHARED_LOGS counts as unset; lexically_normal collapses ".." parts so messages show
    // a plain path.
    if (chosen && *chosen) return std::filesystem::path(chosen).lexically_normal();
    return (std::filesystem::path(HM_SHARED_DIR) / "logs").lexically_normal();
}

std::filesystem::path SharedLog(const std::string& name) { return SharedLogsFolder() / name; }

std::string MissingSharedLogs(std::initializer_list<std::string> names) {
    std::string missing;
    int count = 0;
    for (const std::string& name : names)
        if (!std::filesystem::is_regular_file(SharedLog(name))) missing += (count++ ? ", " : "") + name;
    // With nothing missing the result is "", which REQUIRE_SHARED_LOGS takes as leave to run.
    if (count == 0) return missing;
    return (count == 1 ? "needs the real server log " + missing + ", which is not in "
                       : "needs the real server logs " + missing + ", which are not in ") +
           SharedLogsFolder().string() + " : put the real server logs in ../shared/logs beside the checkout to run it";
}

long CountSharedLog(App& app, Db& db, const std::string& name) {
    RoundArray rounds;
    const long count = SplitLogIntoRounds(app, SharedLog(name).string(), rounds);
    // The passes run in the order of kPassLayouts over the same rounds; a count of 0 or less runs
    // none.
    if (count > 0)
        for (LineLayout layout : kPassLayouts) RunCalc(app, layout, db, rounds, count);
    return count;
}

} // namespace hm::test
