// The duplicate-name search.
#include "store/duplicates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "store/db.h"

namespace hm {

namespace {


// The three-character slices of a key in its readable lower-case form, each as one number, in text order.
std::vector<uint32_t> NameSlices(const std::string& key) {
    // Names are compared in their readable lower-case form, so keys that differ only in escaping
    // or ASCII case give the same slices.
    const std::string text = LCase(UnescapePlayerName(key));
    std::vector<uint32_t> out;
    // The loop condition p + 3 < size leaves out the slice that ends on the last character. For
    // "abcde" the slices are "abc" and "bcd", and a text of 3 characters or fewer has none.
    if (text.size() <= 3) return out;
    out.reserve(text.size() - 3);
    for (size_t p = 0; p + 3 < text.size(); ++p)
        out.push_back(static_cast<uint32_t>(static_cast<unsigned char>(text[p])) << 16 |
                      static_cast<uint32_t>(static_cast<unsigned char>(text[p + 1])) << 8 |
                      static_cast<uint32_t>(static_cast<unsigned char>(text[p + 2])));
    return out;
}


} // namespace

std::vector<std::string> ReadPlayerNames(App& app) {
    Db db(app.frmMain.Datapath.text);
    // The column name comes from the Crypt names and is quoted. Ordering by rowid gives the names
    // in the table's stored order.
    Stmt s = db.Prepare("SELECT " + QuoteIdent(app.Crypt.CryptAttacker) + " FROM tbattacker ORDER BY rowid");
    std::vector<std::string> names;
    while (s.Step()) names.push_back(UnescapePlayerName(s.Text(0)));
    return names;
}

long long ScoreChaine(const std::string& a, const std::string& b) {
    const std::vector<uint32_t> slicesA = NameSlices(a), slicesB = NameSlices(b);
    long long score = 0;
    // Every equal pair counts, so a slice held twice in a and three times in b adds 6.
    for (uint32_t x : slicesA)
        for (uint32_t y : slicesB)
            if (x == y) ++score;
    return score;
}

DuplicateNameIndex::DuplicateNameIndex(const std::vector<std::string>& names)
    : slices_(names.size()), score_(names.size(), 0) {
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<uint32_t> codes = NameSlices(names[i]);
        // Sorting makes equal slices adjacent, so each distinct slice is stored once with its
        // count.
        std::sort(codes.begin(), codes.end());
        auto& distinct = slices_[i];
        for (size_t k = 0; k < codes.size();) {
            size_t end = k;
            while (end < codes.size() && codes[end] == codes[k]) ++end;
            distinct.emplace_back(codes[k], static_cast<uint32_t>(end - k));
            // Names are visited in increasing i, so each posting list stays sorted by name, which
            // the upper_bound in LaterMatches relies on.
            postings_[codes[k]].push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end - k)});
            k = end;
        }
    }
}

std::vector<DuplicateMatch> DuplicateNameIndex::LaterMatches(size_t i, long long tolerance) {
    // The score of a pair is the sum, over the slices both names hold, of the product of their counts.
    for (const auto& [slice, count] : slices_[i]) {
        // Every slice of slices_[i] was entered in postings_ by the constructor, so the lookup
        // finds its list.
        const std::vector<Posting>& holders = postings_.find(slice)->second;
        // Skips the postings of names up to and including i, so each pair is scored once, from its
        // earlier name.
        auto later = std::upper_bound(holders.begin(), holders.end(), i,
                                      [](size_t pos, const Posting& p) { return pos < p.name; });
        for (; later != holders.end(); ++later) {
            // Counts are at least 1, so a zero score means the name has not been reached yet for
            // this i; each name enters touched_ once.
            if (score_[later->name] == 0) touched_.push_back(later->name);
            score_[later->name] += static_cast<long long>(count) * later->count;
        }
    }
    std::vector<DuplicateMatch> out;
    if (tolerance < 0) {   // every later name scores above it, also those sharing no slice
        for (size_t j = i + 1; j < score_.size(); ++j) out.push_back({j, score_[j]});
    } else if (touched_.size() * 16 > score_.size() - i) {   // many: reading the scores in order is cheaper
        for (size_t j = i + 1; j < score_.size(); ++j)
            if (score_[j] > tolerance) out.push_back({j, score_[j]});
    } else {
        std::sort(touched_.begin(), touched_.end());
        for (uint32_t j : touched_)
            if (score_[j] > tolerance) out.push_back({j, score_[j]});
    }
    // Clears only the touched scores, which leaves score_ all zero for the next call.
    for (uint32_t j : touched_) score_[j] = 0;
    touched_.clear();
    return out;
}

std::optional<long long> ParseTolerance(const std::string& answer) {
    const std::string text = Trim(answer);
    // The character filter also rejects forms strtod would take, such as "inf", "nan" and hex.
    if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end check rejects trailing text such as "1e", where strtod stops after "1". isfinite
    // rejects overflow such as "1e999".
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);   // the default rounding: an exact half to the even neighbour
    // 9e18 is below the long long maximum (about 9.22e18), so the cast stays in range.
    if (std::fabs(rounded) > 9.0e18) return std::nullopt;
    return static_cast<long long>(rounded);
}

bool OfferDuplicatePairs(const std::vector<std::string>& names, long long tolerance,
                         const std::function<bool(const std::string& earlier, const std::string& later)>& offer) {
    DuplicateNameIndex index(names);
    for (size_t a = 0; a < names.size(); ++a)
        for (const DuplicateMatch& match : index.LaterMatches(a, tolerance))
            if (!offer(names[a], names[match.other])) return false;
    return true;
}

} // namespace hm
