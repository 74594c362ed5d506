// Test support: a scripted host, a temporary program folder, and the paths of shared fixtures.
#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "base/core.h"

namespace hm {
class Db;
}

namespace hm::test {

// A host that records every box and answers from a script (default: OK for OK-only boxes, else No).
class ScriptedHost : public Host {
public:
    struct Box {
        std::string prompt;
        int buttons;
        std::string title;
    };
    std::vector<Box> boxes;
    std::deque<int> answers;             // answers to the next message boxes, in order
    std::deque<std::string> inputs;      // answers to the next input boxes, in order
    std::vector<std::string> inputPrompts;
    int doEvents = 0;
    int sleptMs = 0;
    Clock::time_point now = FromLocal(DateTime{2026, 12, 14, 10, 0, 0});
    bool quitRequested = false;
    int quitStatus = 0;

    // Runs as each message box opens, before its answer: what the program did before it asked, or what the
    // window delivered while the box was open (the box counts in OpenBoxes meanwhile).
    std::function<void(const Box&)> onBox;
    int MsgBox(const std::string& prompt, int buttons, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& def) override;
    // Run once at the next yield: a click that arrives while a handler yields to the window system.
    std::function<void()> atNextYield;
    // Run at every yield: the test's own event loop (a Qt window's events, a timer of the test).
    std::function<void()> onYield;
    void DoEvents() override {
        ++doEvents;
        if (onYield) onYield();
        if (atNextYield) {
            auto run = std::move(atNextYield);
            atNextYield = nullptr;
            run();
        }
    }
    Clock::time_point Now() override { return now; }
    void Sleep(int ms) override { sleptMs += ms; now += std::chrono::milliseconds(ms); }
    void Quit(int status) override { quitRequested = true; quitStatus = status; }
    void advance(std::chrono::seconds s) { now += s; }
};

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// An App over a temporary program folder (with its data folders) and a scripted host.
struct TestApp {
    TempDir dir;
    ScriptedHost host;
    std::unique_ptr<App> app;
    explicit TestApp(bool makeFolders = true);
    App& operator*() { return *app; }
    App* operator->() { return app.get(); }
    std::string file(const std::string& rel) const;   // whole content of a file under AppPath ("" if missing)
};

void WriteFile(const std::filesystem::path& p, const std::string& content);
std::string ReadFile(const std::filesystem::path& p);
// Writes `text` gzip-compressed, as a rotation's `compress` does.
void WriteGzip(const std::filesystem::path& p, const std::string& text);

// Writes every default list file (maps, locations, weapons, game types, objectives, additional skill) into the
// program folder's config folder; false when one could not be written.
bool WriteDefaultLists(const App& app);

// The real server logs shared beside the checkout, in ../shared/logs (never in the repository), or in the folder
// $SHARED_LOGS names (a run as without them: SHARED_LOGS=/nowhere).
std::filesystem::path SharedLogsFolder();
std::filesystem::path SharedLog(const std::string& name);
// Why a test that reads these real logs cannot run: "" when they are all there, else a line that names the logs
// missing and where they go.
std::string MissingSharedLogs(std::initializer_list<std::string> names);

// Both parsing passes over a shared real log into an open database, as the Compile job runs them; the number of
// the log's rounds (0: none found, nothing counted).
long CountSharedLog(App& app, Db& db, const std::string& name);

} // namespace hm::test

// Skips the test, saying which real logs it needs and where they go, when one of them is not there.
#define REQUIRE_SHARED_LOGS(...)                                                                     \
    if (const std::string missing_ = ::hm::test::MissingSharedLogs({__VA_ARGS__}); !missing_.empty()) \
    GTEST_SKIP() << missing_
