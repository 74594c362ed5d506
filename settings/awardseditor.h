// The "Awards" tab: the list of the awards of config/AllAwards.cfg, the editor of one award with its criteria
// ticked from the columns an award can sum, and the buttons that rewrite the file at once ("Save", "Remove",
// "Restore defaults"). Also fills the choices of "Players sorted by" and "Index page".
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;

// The first entry of the award list: choosing it empties the editor for a new award.
inline constexpr const char* kAddAwardEntry = "....Add Award....";
// Refused on save: the award file has no escape for its separator or for a line break.
inline constexpr const char* kAwardFieldRefused =
    "The title, the number of players and the description of an award cannot hold \";\" or a line break.\r\n"
    "The award was not saved.";

// The choices of PlayerStat and IndexPage, in their order.
const std::vector<std::string>& PlayerStatChoices();
const std::vector<std::string>& IndexPageChoices();

// The term a criteria item stands for: "[" + item + "]" with "map : ", "location : ", "gametype : " and
// "weapon : " each written as the kill-column prefix "K" and "objective : " removed.
std::string CriteriaTerm(const std::string& item);

// Refreshes the tab from the files: empties the editor, adds the missing page choices, rebuilds the criteria
// items from the configuration lists and the award list from the award file.
void LoadAwards(App& app);
// An item ticked or unticked (also from code): a "Weapon Type" group header cannot stay ticked; the criteria text
// becomes the terms of the ticked items in list order, joined by " + ".
void ListCriteria_ItemCheck(App& app, int index);
// Shows the chosen award in the editor (or empties it for "....Add Award....").
void AwardList_Click(App& app);
// Writes the editor's award into the file: in place of the award of the same title, else at the end (the award
// chosen in the list then goes); comment and empty lines are dropped.
void AwardSave_Click(App& app);
// Removes the award chosen in the list from the file, after a question that names it (No the default button;
// No changes nothing, with a console line).
void DelAward_Click(App& app);
// After a question (No the default button), replaces the file by the built-in awards, saying on the console how
// many awards the file held.
void DefaultAwards_Click(App& app);

// Binds the handlers above to their controls.
void WireAwardsEditorHandlers(App& app);

} // namespace hm
