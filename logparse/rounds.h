// Round splitting: a game-server log cut into rounds at its "InitGame:" lines.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

struct App;

// The rounds of one log file. Round i runs from its "InitGame:" up to the character before the next round's
// "InitGame:" (so it ends with the time stamp that stands in front of that one); the last round runs to the end
// of the file. The texts live in one buffer read from the file; text before the first round is part of none.
class RoundArray {
public:
    RoundArray() = default;
    RoundArray(RoundArray&&) noexcept = default;
    RoundArray& operator=(RoundArray&&) noexcept = default;

    long Count() const { return static_cast<long>(starts_.size()); }
    bool Empty() const { return starts_.empty(); }
    // Round i, 0 <= i < Count(); an empty text past the last round.
    std::string_view operator[](size_t i) const;
    // Empties the array and releases its buffer.
    void Clear();

    // The buffer of a file's bytes (memory mapped from the system, given back when released).
    struct Release {
        size_t bytes;
        void operator()(char* p) const;
    };
    using Buffer = std::unique_ptr<char, Release>;

private:
    friend long SplitLogIntoRounds(App& app, const std::string& path, RoundArray& rounds);
    Buffer buf_;
    size_t size_ = 0;                 // bytes of buf_ in use
    std::vector<size_t> starts_;      // offset of each round's "InitGame:" in buf_
};

// True when the line (from its first character, without its LF) carries a round start: "InitGame:" where the
// line's event begins, after nothing but the time stamp (digits, ":" and blanks). A chat or other line that merely
// holds the word does not start a round. `pos` receives the offset of "InitGame:" in the line.
bool IsRoundStartLine(std::string_view line, size_t* pos = nullptr);

// The piece size in which a file of `length` bytes is read, and the progress maximum for it.
size_t RoundPieceSize(unsigned long long length);

// Reads the log at `path` in one pass and fills `rounds`; returns the number of rounds (0 for none).
// A file shorter than 10 bytes gives 0 and leaves `rounds` as it was; a file without a round start gives 0, an
// empty array and the warnings line "StartGameOffset 0 not InitGame: when it was expected" + path + " " + length.
// A file that cannot be opened or read throws std::runtime_error.
long SplitLogIntoRounds(App& app, const std::string& path, RoundArray& rounds);

} // namespace hm
