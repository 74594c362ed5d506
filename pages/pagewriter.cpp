// One statistics page, built piece by piece and written into the temp folder under its name only when whole.
#include "pages/pagewriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/core.h"

namespace hm {

// The explicit length 3 keeps the NUL in the searched set, which a plain C string would cut off.
// "a/b" is rejected; "page.html" passes.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string TempPagePath(const App& app, std::string_view fileName) {
    return JoinPath(app.Folder("temp"), fileName);
}

// Size above 5 rejects the bare ".html". Lower-casing lets ".HTML" count.
bool IsPageName(std::string_view name) {
    return name.size() > 5 && IsPlainFileName(name) && EndsWith(LCase(name), ".html");
}

std::vector<std::string> PagesInTemp(const App& app) {
    namespace fs = std::filesystem;
    const fs::path temp = app.Folder("temp");
    std::vector<std::string> pages;
    std::error_code ec;
    // With error codes, a missing or unreadable folder ends the loop with the names gathered so
    // far instead of throwing.
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeEc;
        // symlink_status does not follow links. A failed status query does not report a regular
        // file, so that entry is skipped.
        if (IsPageName(name) && it->symlink_status(typeEc).type() == fs::file_type::regular)
            pages.push_back(std::move(name));
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

PageWriter::PageWriter(std::string fileName) : fileName_(std::move(fileName)) { text_.reserve(16384); }

// path_ is built from fileName_ after the move, which works because fileName_ is declared before
// path_. The extra 4096 bytes give room for the piece that crosses kChunk.
PageWriter::PageWriter(const App& app, std::string fileName)
    : fileName_(std::move(fileName)), chunked_(true), path_(TempPagePath(app, fileName_)) {
    text_.reserve(kChunk + 4096);
}

PageWriter::~PageWriter() = default;   // a page never saved leaves no file: its temporary file is removed

// The temporary file is opened only when the first chunk goes out. With a bad name, text is
// dropped so memory stays bounded until Save throws.
void PageWriter::Spill() {
    if (!IsPlainFileName(fileName_)) {   // Save reports it; nothing goes out
        text_.clear();
        return;
    }
    if (!file_) file_ = std::make_unique<AtomicFileWriter>(path_);
    file_->Write(text_);
    text_.clear();
}

void PageWriter::Save(const App& app) {
    if (!IsPlainFileName(fileName_)) throw std::runtime_error("Invalid page file name " + fileName_);
    const std::string path = TempPagePath(app, fileName_);
    if (!file_) file_ = std::make_unique<AtomicFileWriter>(path);   // the whole page is still here
    file_->Write(text_);
    text_.clear();
    const bool written = file_->Commit();
    // errno is captured right after Commit, before other calls can change it.
    const int error = errno;
    file_.reset();
    if (!written) throw std::runtime_error("Cannot write page " + path + " : " + std::strerror(error));
}

} // namespace hm
