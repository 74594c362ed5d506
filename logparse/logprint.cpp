// The print of a log, taken while it is read: its record, its lead and first kill or objective line, its points
// and the records asked for.
#include "logparse/logprint.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "logparse/loglines.h"

namespace hm {

namespace {

// The first bytes of a line, which tell whether it is a kill or objective line (GetLineKind).
constexpr size_t kLineHead = 11;

} // namespace

LogPrinter::LogPrinter(std::vector<long long> recordAt, MarksFound marksFound)
    : recordAt_(std::move(recordAt)), marksFound_(std::move(marksFound)) {
    // Sizes above 0 only.
    nextAt_ = static_cast<size_t>(std::upper_bound(recordAt_.begin(), recordAt_.end(), 0LL) - recordAt_.begin());
}

void LogPrinter::Add(const char* bytes, size_t n) {
    while (n > 0) {
        switch (scan_) {
        case Scan::Done:
            Take(bytes, n);
            return;
        case Scan::RestOfLine:
        case Scan::FirstEvent: {
            const void* lf = std::memchr(bytes, '\n', n);
            const size_t upTo = lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes) + 1 : n;
            Take(bytes, upTo);
            bytes += upTo;
            n -= upTo;
            if (lf && scan_ == Scan::FirstEvent) {
                EndOfFirstEvent();
            } else if (lf) {
                scan_ = Scan::LineHead;
            }
            break;
        }
        case Scan::LineHead: {
            size_t take = std::min(n, kLineHead - head_.size());
            const void* lf = std::memchr(bytes, '\n', take);
            if (lf) take = static_cast<size_t>(static_cast<const char*>(lf) - bytes) + 1;
            head_.append(bytes, take);
            bytes += take;
            n -= take;
            if (lf || head_.size() == kLineHead) EndOfLineHead(lf != nullptr);
            break;
        }
        }
    }
}

LogPrint LogPrinter::Finish() {
    // A last line without its line feed is judged by the bytes it has, as the passes read it.
    if (scan_ == Scan::LineHead && !head_.empty()) EndOfLineHead(false);
    print_.record = recorder_.Record();
    return std::move(print_);
}

// The head of a line is complete (or its line has ended, or the log): the line is judged, and its head taken in.
// The lead is the record as it stands before the first kill or objective line's head.
void LogPrinter::EndOfLineHead(bool ended) {
    std::string_view line = head_;
    if (ended) line.remove_suffix(1);
    const bool event = GetLineKind(line) != LineKind::Other;
    if (event) {
        print_.lead = recorder_.Record();
        if (marksFound_) AskAlso(marksFound_(print_));
    }
    std::string bytes;
    bytes.swap(head_);
    Take(bytes.data(), bytes.size());
    if (event && ended) EndOfFirstEvent();
    else scan_ = event ? Scan::FirstEvent : ended ? Scan::LineHead : Scan::RestOfLine;
}

void LogPrinter::EndOfFirstEvent() {
    print_.firstEvent = recorder_.Record();
    scan_ = Scan::Done;
    if (marksFound_) AskAlso(marksFound_(print_));
}

// Takes bytes in, stopping at each point and each size asked for.
void LogPrinter::Take(const char* bytes, size_t n) {
    while (n > 0) {
        long long next = NextPoint();
        if (nextAt_ < recordAt_.size()) next = std::min(next, recordAt_[nextAt_]);
        const size_t take = static_cast<size_t>(std::min(static_cast<long long>(n), next - recorder_.Size()));
        recorder_.Add(bytes, take);
        bytes += take;
        n -= take;
        TakeMarksHere();
    }
}

void LogPrinter::TakeMarksHere() {
    const long long at = recorder_.Size();
    if (at == NextPoint()) print_.points.push_back(recorder_.Point());
    for (; nextAt_ < recordAt_.size() && recordAt_[nextAt_] <= at; ++nextAt_)
        if (recordAt_[nextAt_] == at && at > 0 && (print_.prefixes.empty() || print_.prefixes.back().size != at))
            print_.prefixes.push_back(recorder_.Record());
}

void LogPrinter::AskAlso(std::vector<long long> sizes) {
    std::sort(sizes.begin(), sizes.end());
    std::vector<long long> merged;
    std::merge(recordAt_.begin() + static_cast<std::ptrdiff_t>(nextAt_), recordAt_.end(), sizes.begin(), sizes.end(),
               std::back_inserter(merged));
    recordAt_ = std::move(merged);
    nextAt_ = 0;
    TakeMarksHere();   // a size asked for that lies here is taken now, those passed are not
}

} // namespace hm
