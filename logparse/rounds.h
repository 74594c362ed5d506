// Round splitting: a game-server log cut into rounds at its "InitGame:" lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "logparse/logprint.h"
#include "store/countedlogs.h"

namespace hm {

struct App;

// The rounds of one log file. Round i runs from its "InitGame:" up to the character before the next round's
// "InitGame:" (so it ends with the time stamp that stands in front of that one); the last round runs to the end
// of the last whole line of the bytes read (see EndOfWholeLines): a line the game server is still writing is
// part of no round until it is complete. Text before the first round is part of none.
//
// The array holds only where each round starts and keeps the file open: rounds are read from the file when they
// are asked for, so memory is bounded by the rounds being read rather than by the file. Bytes the file gained
// after the split are never part of a round; bytes it lost since are missing from the rounds (the log then ends
// where the file now ends).
//
// A log that continues the round an earlier log of its name ended inside is split behind that round's text (the
// lead-in, held in memory): offsets, lengths and EndOfWholeLines then count the lead-in's bytes first, and the
// file's bytes follow them; the print (Record, Print) is of the file's bytes alone. A lead-in that ends inside a
// line (the earlier log was cut there) is one line with the file's first bytes; one that ends with a CR ends with
// a whole line. A byte-order mark at the file's start is no part of its first line: the rounds read its bytes as
// line ends (the print keeps them).
class RoundArray {
public:
    RoundArray() = default;
    RoundArray(RoundArray&&) noexcept = default;
    RoundArray& operator=(RoundArray&&) noexcept = default;

    long Count() const { return static_cast<long>(starts_.size()); }
    bool Empty() const { return starts_.empty(); }
    // Round i, 0 <= i < Count(); an empty text past the last round. The text stays valid until the next call of
    // this operator or of Clear (one buffer serves every round). A file that cannot be read any more throws
    // std::runtime_error.
    std::string_view operator[](size_t i) const;
    // Rounds first .. first + count - 1 read in one piece into a buffer of the caller's, each round's text as
    // operator[] gives it (valid while the buffer is unchanged). Several threads can read rounds at once this way.
    std::vector<std::string_view> Read(size_t first, size_t count, std::string& buffer) const;
    // The length of round i in bytes as the split saw it, without reading it; 0 past the last round.
    size_t Length(size_t i) const;
    // The record (content hash and size) of exactly the bytes the split read: those the rounds are cut from (an
    // unfinished last line included, though no round holds it).
    const LogRecord& Record() const { return print_.record; }
    // The print of those bytes (LogPrinter): its record, marks and the records of its first bytes asked for.
    const LogPrint& Print() const { return print_; }
    // Where the whole lines of the file's first `bytes` bytes end: just past the last LF, or `bytes` when they end
    // with a CR (a CR LF's). The rounds of a split that read `bytes` bytes end there: of a grown log counted
    // before as far as `bytes`, what that run counted ends there. A file that cannot be read throws
    // LogFileError.
    uint64_t EndOfWholeLines(uint64_t bytes) const;
    // The last round that starts before the file offset, or npos when none does.
    size_t RoundBefore(uint64_t offset) const;
    // Round i as far as the file offset `end` (the whole round when it ends before), read into a buffer of the
    // caller's.
    std::string_view ReadUpTo(size_t i, uint64_t end, std::string& buffer) const;
    // The bytes of the lead-in the file was split behind (0 without one).
    uint64_t LeadInSize() const { return leadIn_.size(); }
    // Where the first round starts (its "InitGame:"), the lead-in's bytes counted first; 0 without rounds.
    uint64_t FirstStart() const { return starts_.empty() ? 0 : starts_.front(); }
    // The last round as the split read it: the round, then the bytes of the unfinished line after it (a line the
    // game server had not finished, or one a rotation cut), read into a buffer of the caller's. A log that goes on
    // from there continues that line.
    std::string_view LastRoundAsRead(std::string& buffer) const;
    // Empties the array, releases its buffer and closes the file.
    void Clear();

    // An open file descriptor, closed with its owner.
    struct File {
        int fd = -1;
        File() = default;
        explicit File(int f) : fd(f) {}
        File(File&& o) noexcept : fd(o.fd) { o.fd = -1; }
        File& operator=(File&& o) noexcept;
        ~File() { Close(); }
        void Close();
    };

private:
    friend long SplitLogIntoRounds(App& app, const std::string& path, RoundArray& rounds, LogPrinter* printer,
                                   std::string_view leadIn, std::string_view shownPath);
    size_t ReadBytes(char* to, size_t n, uint64_t offset) const;
    // Bytes read at `offset` with the file's byte-order mark, if any, made line ends.
    void MaskByteOrderMark(char* bytes, size_t n, uint64_t offset) const;
    File file_;                         // the log, open while the array holds rounds
    std::string leadIn_;                // the round the log continues, in front of the file's bytes
    bool byteOrderMark_ = false;        // the file begins with a byte-order mark
    std::string path_;                  // for error messages
    uint64_t size_ = 0;                 // bytes the rounds hold: the lead-in's, then those of the file
    std::vector<uint64_t> starts_;      // offset of each round's "InitGame:" (the lead-in's bytes counted first)
    LogPrint print_;
    mutable std::string buffer_;        // the round operator[] read last
};

// True when the line (from its first character, without its LF) carries a round start: "InitGame:" where the
// line's event begins, after nothing but the time stamp (digits, ":" and blanks). A chat or other line that merely
// holds the word does not start a round. `pos` receives the offset of "InitGame:" in the line.
bool IsRoundStartLine(std::string_view line, size_t* pos = nullptr);

// The piece size in which a file of `length` bytes is read, and the progress maximum for it.
size_t RoundPieceSize(unsigned long long length);

// A log file that cannot be opened or read, or that is not a regular file.
class LogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the log at `path` in one pass, piece by piece, and fills `rounds`; returns the number of rounds (0 for
// none). A file shorter than 10 bytes gives 0 and leaves `rounds` as it was; a file without a round start gives 0,
// an empty array and the warnings line "StartGameOffset 0 not InitGame: when it was expected" + path + " " +
// length; one whose only round start stands in its unfinished last line gives 0 and an empty array (no warning).
// A file that cannot be opened or read, or that is not a regular file, throws LogFileError.
// The bytes read go through `printer` (one of its own when none is given), whose print the array then keeps
// (RoundArray::Print), so that the part of a grown log counted before, or the counted log a copy is part of, is
// found in the same read.
// `leadIn`: the text of the round an earlier log ended inside (from its "InitGame:", and the unfinished line after
// it when the file begins with the rest of that line), when the file continues it: the file's bytes are split
// behind it, so that what the file holds before its first round start belongs to that round. Only the file's bytes
// go through `printer`; a file shorter than 10 bytes still gives 0.
// `shownPath`: the path its warnings line and errors name, when the file read is a copy of it (a compressed
// piece's unpacked text); empty: `path`.
long SplitLogIntoRounds(App& app, const std::string& path, RoundArray& rounds, LogPrinter* printer = nullptr,
                        std::string_view leadIn = {}, std::string_view shownPath = {});

// How a log file begins: inside a round, when a whole line that is neither blank, nor a line of dashes, nor a
// round start comes before its first round start (the game server did not open it at a map's start: it goes on
// with the round of a log of its name before it); and the record of the file's bytes up to the end of that line,
// which tells the log (its copies, and the file it is moved to) from the others so begun. Inside a line, when its
// first line does not begin with the time stamp the game writes in front of every event ("m:ss " after blanks): a
// rotation cut the log there, and it begins with the rest of the line the log before it ended inside. A byte-order
// mark at its start is no part of its first line, which is then whole; nor is one (or the end of one a rotation cut)
// in front of a line of dashes or a blank line before its first event.
struct LogOpening {
    bool insideRound = false;
    bool insideLine = false;   // when insideRound
    LogRecord firstLine;       // when insideRound
};
// A file that cannot be read gives a log that does not begin inside a round (its split then reports it).
LogOpening OpeningOfLog(const std::string& path);

} // namespace hm
