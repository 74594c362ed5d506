// One statistics page, built piece by piece and written into the temp folder under its name only when whole.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

struct App;
class AtomicFileWriter;

class PageWriter {
public:
    // A page kept in memory until Save; the file name is a plain name (no folder part).
    explicit PageWriter(std::string fileName);
    // A page of any size: its pieces go out to a temporary file beside the page in chunks as they come, so a
    // page never grows in memory; Save then puts it under its name.
    PageWriter(const App& app, std::string fileName);
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // A piece followed by CR LF.
    void Line(std::string_view piece) {
        text_ += piece;
        text_ += "\r\n";
        if (text_.size() >= kChunk && chunked_) Spill();
    }
    // A piece without a line break: the next piece continues the line.
    void Add(std::string_view piece) {
        text_ += piece;
        if (text_.size() >= kChunk && chunked_) Spill();
    }

    const std::string& fileName() const { return fileName_; }

    // Writes the page to AppPath/temp/<file name>, replacing a file of that name. A name that is not a plain file
    // name, or a file that cannot be written, throws std::runtime_error with the reason (the job reports it).
    void Save(const App& app);

    // The bytes a chunked page holds before it writes them out.
    static constexpr size_t kChunk = 64 * 1024;

private:
    void Spill();
    std::string fileName_;
    std::string text_;
    bool chunked_ = false;
    std::string path_;                          // chunked: the page's path
    std::unique_ptr<AtomicFileWriter> file_;    // chunked: the temporary file, once a chunk went out
};

// Whether a page file name stays inside its folder: not empty, not "." or "..", no "/", "\" or NUL.
bool IsPlainFileName(std::string_view name);

// The path of a page in the temp folder.
std::string TempPagePath(const App& app, std::string_view fileName);

// Whether a name is a page's: a plain file name ending in ".html".
bool IsPageName(std::string_view name);
// The pages in the temp folder: its regular files with a page's name (never a link, a folder or another kind of
// file, nor the program's other files there), sorted. What a page step leaves there, and all that is published.
std::vector<std::string> PagesInTemp(const App& app);

} // namespace hm
