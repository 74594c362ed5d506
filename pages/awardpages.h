// The award pages: award.html (an index of the awards with winners and, per award, the ranking by score beside
// the ranking per 100 rounds), one bare fragment table per award (top_<anchor>.html), topliste.html naming the
// fragments, and the first-place list awards_<profile>.html.
#pragma once
#include <cstddef>
#include <string>

namespace hm {

class PageRun;

// The anchor of an award: its title with blanks as "_", lower-cased.
std::string AwardAnchor(const std::string& title);
// The file-name form of an anchor, the stem of the award's fragment (safe bytes kept, others "+" and hex).
std::string AwardFragmentStem(const std::string& title);
// "top_" + the fragment stem + ".html".
std::string AwardFragmentName(const std::string& title);
// "awards_" + the lower-cased profile name as a safe file stem + ".html".
std::string FirstPlaceListName(const std::string& profileName);

// A score as the first table and the fragment print it: from 100 up a whole number (half to even), below that
// two decimals ("0.29", "-150.00").
std::string AwardValueText(double total);
// A per-100-rounds value: above 100 a whole number, else two decimals (100 gives "100.00").
std::string PerRoundValueText(double perRound);

// Writes the award pages into temp for the page run (one query for all the awards over the ranked players who have
// a WeaponUsed row, each column read once). Always true; a missing award file writes the console line "No Award
// File" and nothing else.
bool WriteAwardPages(PageRun& run);

// Columns of one scoring query at most (0: the default, 1,000); awards whose columns do not fit one query are
// scored in groups. For tests.
void SetMaxScoreColumns(size_t columns);

} // namespace hm
