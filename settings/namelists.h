// The banned and authorised player-name lists: the list boxes ListBan and ListFilter are the working state,
// config/banned.cfg and config/filter.cfg keep them between runs (one name per line, CR LF, nothing else).
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;
class ListBox;
class TextBox;

std::string BanListFile(const App& app);     // AppPath/config/banned.cfg
std::string FilterListFile(const App& app);  // AppPath/config/filter.cfg

// The lines of a name list file: a line ends at CR LF, a lone CR or a lone LF (a player name never holds a line
// break, so a file written on Linux keeps one name per line). Every line is kept as it stands, empty ones too.
std::vector<std::string> ReadNameListLines(const std::string& content);

// Start-up: appends each line of banned.cfg to ListBan and of filter.cfg to ListFilter, in file order. A missing
// file adds nothing and is not created.
void LoadNameLists(App& app);

// Rewrite a list's file from its list box (a failure is reported as a console and a warnings line).
void SaveBanList(App& app);
void SaveFilterList(App& app);

// The Filters tab's buttons. A banned name that matches players of the database in use (Datapath) asks first,
// naming how many and the first of them (they are deleted for good at the next Compile), No the default; No
// leaves the list, the file and the box as they were, with a console line.
void AddBan_Click(App& app);
void DelBan_Click(App& app);
void AddFilter_Click(App& app);
void delFilter_Click(App& app);

} // namespace hm
