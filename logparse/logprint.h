// The print of a log (LogPrint): what the record of counted logs recognizes it by, taken while it is read.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "store/countedlogs.h"

namespace hm {

// Takes the print of a log from its bytes, given in order and in pieces of any size: the same bytes give the same
// print however they are cut.
class LogPrinter {
public:
    // Called with the print so far once the lead of the log is known (the bytes before its first kill or objective
    // line), before any byte after it is taken in, and again once that line has ended (its firstEvent then set);
    // gives more sizes to take records at (those not yet passed are taken).
    using MarksFound = std::function<std::vector<long long>(const LogPrint& soFar)>;

    // `recordAt`: sizes, in increasing order, at which the record of the first bytes is taken too.
    explicit LogPrinter(std::vector<long long> recordAt = {}, MarksFound marksFound = nullptr);

    void Add(const char* bytes, size_t n);
    // The print of the bytes added; nothing may be added after it.
    LogPrint Finish();

private:
    enum class Scan {
        LineHead,    // reading the first bytes of a line (held in head_, not taken in yet)
        RestOfLine,  // in a line that is no kill or objective line
        FirstEvent,  // in the first kill or objective line
        Done,        // the first kill or objective line has ended
    };
    long long NextPoint() const { return static_cast<long long>(print_.points.size() + 1) * kLogPointStep; }
    void Take(const char* bytes, size_t n);
    void TakeMarksHere();
    void AskAlso(std::vector<long long> sizes);
    void EndOfLineHead(bool ended);
    void EndOfFirstEvent();

    LogRecorder recorder_;
    std::vector<long long> recordAt_;   // sizes still to take, increasing
    size_t nextAt_ = 0;
    MarksFound marksFound_;
    LogPrint print_;
    Scan scan_ = Scan::LineHead;
    std::string head_;
};

} // namespace hm
