// One statistics page, built in memory piece by piece and written once into the temp folder.
#pragma once
#include <string>
#include <string_view>

namespace hm {

struct App;

class PageWriter {
public:
    // A page of the temp folder; the file name is a plain name (no folder part).
    explicit PageWriter(std::string fileName) : fileName_(std::move(fileName)) { text_.reserve(16384); }

    // A piece followed by CR LF.
    void Line(std::string_view piece) {
        text_ += piece;
        text_ += "\r\n";
    }
    // A piece without a line break: the next piece continues the line.
    void Add(std::string_view piece) { text_ += piece; }

    const std::string& fileName() const { return fileName_; }
    const std::string& text() const { return text_; }

    // Writes the page to AppPath/temp/<file name>, replacing a file of that name. A name that is not a plain file
    // name, or a file that cannot be written, throws std::runtime_error with the reason (the job reports it).
    void Save(const App& app) const;

private:
    std::string fileName_;
    std::string text_;
};

// Whether a page file name stays inside its folder: not empty, not "." or "..", no "/", "\" or NUL.
bool IsPlainFileName(std::string_view name);

// The path of a page in the temp folder.
std::string TempPagePath(const App& app, std::string_view fileName);

} // namespace hm
