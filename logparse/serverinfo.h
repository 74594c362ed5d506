// Round server information: the settings of an "InitGame:" line (map, game type, any named value) and the
// ServerInfo rows written from the last round of a file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace hm {

struct App;
struct LanguageTexts;
class Db;

// The value after the first occurrence of `key`, up to the next "\" or the end of its line (an earlier CR or LF, or
// the end of the text): the last setting of a line is read too. Empty when the key is missing.
std::string GetInfoValue(std::string_view text, std::string_view key);
// The map of an "InitGame:" line: the text from just after "\mapname\" (at 1-based `position`, 0 when absent) up
// to the next "\protocol\"; empty when either is missing.
std::string GetMapName(std::string_view line, size_t position);
// The game type: the text from just after "\g_gametype\" (at 1-based `position`, 0 when absent) up to the next
// "\" or the end of the line, as GetInfoValue reads a value. An empty value writes the warnings line
// "GetType else If GameTypeEnd <> 0".
std::string GetType(App& app, std::string_view line, size_t position);

struct ServerInfoRow {
    std::string name;
    std::string value;   // safe to place in a page: escaped text, or a link this program built
};

// The rows of a round's settings, in the table's order, as they are stored: every value HTML-escaped; "Email\"
// becomes a mail link only for a plain mail address, "Website\" and "\.URL\" a link only for an http/https or a
// plain web address (else the escaped text). `isCallOfDuty2` is set when "gamename\" is exactly "Call of Duty 2".
// Only the round's first line, its "InitGame:" line, is read: a chat line further down sets nothing.
std::vector<ServerInfoRow> ServerInfoRows(const LanguageTexts& lang, std::string_view roundText,
                                          bool& isCallOfDuty2);

// Replaces the rows of ServerInfo (those with a non-empty name) by the rows of the round; sets isCallOfDuty2
// as above (never back to false).
void WriteServerInfo(App& app, Db& db, std::string_view lastRound, bool& isCallOfDuty2);

} // namespace hm
