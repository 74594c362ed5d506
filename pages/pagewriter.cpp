// One statistics page, built piece by piece and written into the temp folder under its name only when whole.
#include "pages/pagewriter.h"

#include <stdexcept>

#include "base/core.h"

namespace hm {

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string TempPagePath(const App& app, std::string_view fileName) {
    return JoinPath(app.Folder("temp"), fileName);
}

PageWriter::PageWriter(std::string fileName) : fileName_(std::move(fileName)) { text_.reserve(16384); }

PageWriter::PageWriter(const App& app, std::string fileName)
    : fileName_(std::move(fileName)), chunked_(true), path_(TempPagePath(app, fileName_)) {
    text_.reserve(kChunk + 4096);
}

PageWriter::~PageWriter() = default;   // a page never saved leaves no file: its temporary file is removed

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
    file_.reset();
    if (!written) throw std::runtime_error("Cannot write page " + path);
}

} // namespace hm
