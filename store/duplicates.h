// The duplicate-name search: pairs of player keys that look alike (a clan tag added, a letter changed) are offered
// to the user, who merges those he accepts by name. The "Autodetect" button runs it, or the merge by GUID.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace hm {

struct App;

// The similarity of two player keys: both are turned into their readable form and lower case, and every pair
// (slice of a, slice of b) of equal three-character slices counts 1. A text of length L has the slices starting
// at positions 1 to L - 3 (the one that ends on the last character is not used), so a text of 3 characters or
// fewer scores 0 with everything.
long long ScoreChaine(const std::string& a, const std::string& b);

// A name after a given one whose score with it is above the tolerance.
struct DuplicateMatch {
    size_t other;       // position of the later name in the list
    long long score;    // ScoreChaine of the two names
};

// The names of one search indexed by their slices, so that only names sharing a slice are ever scored: the
// matches are those of scoring every pair, found in time that grows with the shared slices, not the pairs.
class DuplicateNameIndex {
public:
    explicit DuplicateNameIndex(const std::vector<std::string>& names);
    // The names after position i whose score with names[i] is greater than tolerance, in list order.
    std::vector<DuplicateMatch> LaterMatches(size_t i, long long tolerance);

private:
    struct Posting {
        uint32_t name;
        uint32_t count;
    };
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> slices_;   // per name: (slice, count), distinct
    std::unordered_map<uint32_t, std::vector<Posting>> postings_;      // per slice: the names holding it, in order
    std::vector<long long> score_;                                     // scratch, one per name
    std::vector<uint32_t> touched_;
};

// The tolerance typed into the search's input box: a number rounded to the nearest whole number (an exact half
// to the even neighbour). Nothing for any other text, an empty one included.
std::optional<long long> ParseTolerance(const std::string& answer);

// Offers each pair of names whose score is above the tolerance to offer(earlier, later), for each name in list
// order its later matches in list order. Ends when offer returns false; false then.
bool OfferDuplicatePairs(const std::vector<std::string>& names, long long tolerance,
                         const std::function<bool(const std::string& earlier, const std::string& later)>& offer);

// The player keys of tbattacker in the table's own order, in readable form.
std::vector<std::string> ReadPlayerNames(App& app);

} // namespace hm
