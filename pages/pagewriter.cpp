// One statistics page, built in memory piece by piece and written once into the temp folder.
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

void PageWriter::Save(const App& app) const {
    if (!IsPlainFileName(fileName_)) throw std::runtime_error("Invalid page file name " + fileName_);
    if (!WriteFileAtomic(TempPagePath(app, fileName_), text_))
        throw std::runtime_error("Cannot write page " + TempPagePath(app, fileName_));
}

} // namespace hm
