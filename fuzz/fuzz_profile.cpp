// The profile load over the main window's model: profiles/<name>.ini of any bytes read into a fresh window (its
// handlers wired, as in the program).
//
// Checks: the load rules hold for any file (thresholds, ports, minutes, the image folder, check boxes); and a
// profile saved from the loaded window loads into the same window again (passwords aside: their stored form
// cannot hold every byte; a minute's leading 0 is added at every load).
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "app/wiring.h"
#include "base/core.h"
#include "base/textutil.h"
#include "fuzz/fuzz_support.h"
#include "settings/profile.h"

namespace {

using namespace hm;

bool ValidThreshold(const std::string& s) {
    long long n = 0;
    return ParseWholeNumber(s, n, true) && n >= 0 && n <= 99999;
}

bool ValidPort(const std::string& s) {
    long long n = 0;
    return ParseWholeNumber(s, n) && n >= 1 && n <= 65535;
}

// What the window shows: every text, check and option of the main window, and the picture name.
std::map<std::string, std::string> Snapshot(const App& app) {
    std::map<std::string, std::string> r;
    for (const Control* c : app.frmMain.controls()) {
        const std::string& key = c->name;
        if (auto* t = dynamic_cast<const TextBox*>(c)) {
            if (!t->password && t != &app.frmMain.Consol) r[key] = t->text;
            // A minute of one digit gets its leading 0 at every load: "" loads as "0", then as "00".
            if (StartsWith(c->name, "autominute") && t->text.size() < 2) r[key] = "0" + t->text;
        } else if (auto* b = dynamic_cast<const CheckBox*>(c)) {
            r[key] = std::to_string(b->value);
        } else if (auto* o = dynamic_cast<const OptionButton*>(c)) {
            r[key] = o->value ? "on" : "off";
        } else if (auto* cb = dynamic_cast<const ComboBox*>(c)) {
            r[key] = cb->text;
        }
    }
    r["BackDropFile"] = app.BackDropFile;
    r["JetVersion"] = std::to_string(app.JetVersion);
    return r;
}

std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string d;
    for (const auto& [k, v] : a) {
        auto it = b.find(k);
        if (it == b.end() || it->second != v) d += k + ": [" + v + "] then [" + (it == b.end() ? "-" : it->second) + "] ";
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::TestApp& home = fuzz::Home();
    const std::string folder = home->Folder("profiles");
    HM_FUZZ_CHECK(WriteFileAtomic(folder + "/Fuzz.ini", fuzz::AsText(data, size)), "write the profile");

    test::ScriptedHost host;
    App app(host, home->AppPath);
    WireHandlers(app);
    LoadProfile(app, "Fuzz", false);
    const MainForm& f = app.frmMain;
    HM_FUZZ_CHECK(ValidThreshold(f.Ranked.text) && ValidThreshold(f.MinRoundsToRank.text), "thresholds");
    HM_FUZZ_CHECK(ValidPort(f.DownloadPort.text) && ValidPort(f.UploadPort.text) && ValidPort(f.OnlinePort.text),
                  "ports");
    for (const TextBox& m : f.autominute) HM_FUZZ_CHECK(!m.text.empty(), "minutes: one digit gets a leading 0");
    HM_FUZZ_CHECK(f.ImagePath.text.empty() || EndsWith(f.ImagePath.text, "/"), "image folder");
    for (const Control* c : f.controls())
        if (auto* b = dynamic_cast<const CheckBox*>(c)) HM_FUZZ_CHECK(b->value == 0 || b->value == 1, b->name);
    HM_FUZZ_CHECK(f.optUseTempDb.value != f.optUsePermDb.value, "one database option");
    HM_FUZZ_CHECK(f.OutStatToLocal.value != f.OutStatToRemote.value, "one output option");
    const auto loaded = Snapshot(app);

    std::error_code ec;
    std::filesystem::remove(folder + "/Saved.ini", ec);
    SaveProfile(app, "Saved");
    test::ScriptedHost host2;
    App again(host2, home->AppPath);
    WireHandlers(again);
    LoadProfile(again, "Saved", false);
    const auto reloaded = Snapshot(again);
    HM_FUZZ_CHECK(loaded == reloaded, "a saved profile loads as it was: " + Differences(loaded, reloaded));
    fuzz::ForgetLogs(app);
    return 0;
}
