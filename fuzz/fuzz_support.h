// What the fuzz targets share: one program folder for the whole run, the program's default files, a file held
// in memory for readers that open a path, and the cutting of one input into several parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/testing.h"

namespace hm::fuzz {

// The program folder of the run (data folders, the six default list files), made on first use and removed at
// the end of the run.
test::TestApp& Home();

// Removes Console.txt and Warnings.txt and empties the console box, so that nothing grows from input to input.
void ForgetLogs(App& app);

// Writes the six default list files into config/. False when one could not be written.
bool WriteDefaultListFiles(const App& app);

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input cut at every `separator`, into at most `parts` pieces (the last piece keeps any further separators).
std::vector<std::string_view> CutInput(std::string_view input, std::string_view separator, size_t parts);

// A file held in memory: its bytes are replaced by Write, and path() opens it as any file.
class MemFile {
public:
    MemFile();
    ~MemFile();
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    // Replaces the file's content; pieces are written one after the other.
    void Write(const std::vector<std::string_view>& pieces);
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Stops the run at a broken property, with the input's parts named, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);
#define HM_FUZZ_CHECK(cond, what)                                                                          \
    do {                                                                                                   \
        if (!(cond)) ::hm::fuzz::Fail(std::string(#cond) + ": " + (what));                                 \
    } while (0)

} // namespace hm::fuzz
