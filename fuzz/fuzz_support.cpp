// What the fuzz targets share.
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/core.h"
#include "base/defaultconfigs.h"

namespace hm::fuzz {

// The program folder is built once per process: the lambda runs only on the first call, and later
// calls get the same folder. Writing the list files aborts the run on failure, because every
// target reads them.
test::TestApp& Home() {
    static test::TestApp* home = [] {
        static test::TestApp t;
        if (!WriteDefaultListFiles(*t)) {
            std::fprintf(stderr, "cannot write the default list files under %s\n", t.dir.str().c_str());
            std::abort();
        }
        return &t;
    }();
    return *home;
}

// Errors are taken into the error_code and ignored, so a missing file is no failure.
void ForgetLogs(App& app) {
    std::error_code ec;
    std::filesystem::remove(app.AppPath + "/Console.txt", ec);
    std::filesystem::remove(app.AppPath + "/Warnings.txt", ec);
    app.frmMain.Consol.text.clear();
}

bool WriteDefaultListFiles(const App& app) {
    return WriteDefaultMaps(app) && WriteDefaultLocations(app) && WriteDefaultWeapons(app) &&
           WriteDefaultGameTypes(app) && WriteDefaultObjectives(app) && WriteDefaultAdditionalSkill(app);
}

// Pieces cut before the limit is reached do not keep the separator. Example: "a|b|c" with "|" and
// 2 parts gives "a" and "b|c". With 0 or 1 parts the whole input is the one piece. With an empty
// separator the first parts-1 pieces are empty.
std::vector<std::string_view> CutInput(std::string_view input, std::string_view separator, size_t parts) {
    std::vector<std::string_view> r;
    while (r.size() + 1 < parts) {
        size_t at = input.find(separator);
        if (at == std::string_view::npos) break;
        r.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    r.push_back(input);
    return r;
}

// The path under /proc/self/fd reaches the same memory file, so a reader that takes a path sees
// what Write put there.
MemFile::MemFile() {
    fd_ = ::memfd_create("hollowmere-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The file is emptied first, so shorter content leaves no old bytes behind. The loop writes at an
// explicit offset and repeats after a short write. A failed write aborts.
void MemFile::Write(const std::vector<std::string_view>& pieces) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    off_t at = 0;
    for (std::string_view p : pieces) {
        while (!p.empty()) {
            ssize_t n = ::pwrite(fd_, p.data(), p.size(), at);
            if (n <= 0) std::abort();
            at += n;
            p.remove_prefix(static_cast<size_t>(n));
        }
    }
}

// Aborting makes libFuzzer treat the input as a crash and keep it.
void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** broken property: %s\n", what.c_str());
    std::abort();
}

} // namespace hm::fuzz
