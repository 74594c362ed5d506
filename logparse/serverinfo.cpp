// Round server information.
#include "logparse/serverinfo.h"

#include "base/console.h"
#include "base/core.h"
#include "base/language.h"
#include "base/textutil.h"
#include "store/db.h"

namespace hm {

namespace {

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Characters a link built here may hold: none that could end the attribute, open markup or form a colour code.
bool IsUrlChar(char c) {
    static constexpr std::string_view kExtra = "-._~/?#[]@!$&()*+,;=%:";
    return IsAlnum(c) || kExtra.find(c) != std::string_view::npos;
}

bool AllUrlChars(std::string_view s) {
    for (char c : s)
        if (!IsUrlChar(c)) return false;
    return !s.empty();
}

// An http or https address, or a plain one without any scheme ("www.clan.org/stats").
bool IsSafeWebAddress(std::string_view v) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (v.size() > scheme.size() && IEquals(v.substr(0, scheme.size()), scheme))
            return AllUrlChars(v.substr(scheme.size()));
    }
    return IsAlnum(v.empty() ? ' ' : v.front()) && AllUrlChars(v) && v.find(':') == std::string_view::npos;
}

// A plain mail address: name@host of letters, digits and ".", "_", "%", "+", "-".
bool IsPlainMailAddress(std::string_view v) {
    size_t at = v.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= v.size()) return false;
    auto ok = [](std::string_view part, std::string_view extra) {
        for (char c : part)
            if (!IsAlnum(c) && extra.find(c) == std::string_view::npos) return false;
        return true;
    };
    return ok(v.substr(0, at), "._%+-") && ok(v.substr(at + 1), ".-");
}

// Where a setting's value that starts at `start` ends: at the next "\", or where its line ends (CR, LF or the end
// of the text), whichever comes first. The last setting of a line has no "\" after it and is read all the same.
size_t ValueEnd(std::string_view text, size_t start) {
    const size_t end = text.find_first_of("\\\r\n", start);
    return end == std::string_view::npos ? text.size() : end;
}

std::string Link(std::string_view hrefPrefix, std::string_view value) {
    std::string v = HtmlEscape(value);
    return "<a  class=other href='" + std::string(hrefPrefix) + v + "'>" + v + "</a>";
}

} // namespace

std::string GetInfoValue(std::string_view text, std::string_view key) {
    size_t p = text.find(key);
    if (p == std::string_view::npos) return {};
    const size_t start = p + key.size();
    return std::string(text.substr(start, ValueEnd(text, start) - start));
}

std::string GetMapName(std::string_view line, size_t position) {
    if (position == 0 || position > line.size()) return {};
    const size_t start = position - 1 + 9;                      // just after "\mapname\"
    size_t end = line.find("\\protocol\\", position);           // after the position
    if (end == std::string_view::npos || end <= start) return {};
    return std::string(line.substr(start, end - start));
}

std::string GetType(App& app, std::string_view line, size_t position) {
    if (position == 0 || position > line.size()) return {};
    const size_t start = position - 1 + 12;                     // just after "\g_gametype\"
    if (start > line.size()) return {};
    const size_t end = ValueEnd(line, start);
    if (end == start) {
        AppendWarning(app, "GetType else If GameTypeEnd <> 0");
        return {};
    }
    return std::string(line.substr(start, end - start));
}

std::vector<ServerInfoRow> ServerInfoRows(const LanguageTexts& lang, std::string_view roundText,
                                          bool& isCallOfDuty2) {
    enum class Form { Text, Mail, Web };
    struct Setting {
        std::string_view key;
        const std::string* name;
        std::string_view fixedName;
        Form form;
    };
    const Setting settings[] = {
        {"\\sv_hostname\\", &lang.Langhostname, {}, Form::Text},
        {"gamename\\", &lang.LangGame, {}, Form::Text},
        {"\\shortversion\\", &lang.LangServerversion, {}, Form::Text},
        {"\\sv_maxclients\\", &lang.LangOpenSlots, {}, Form::Text},
        {"Admin\\", &lang.Langserveradmin, {}, Form::Text},
        {"Email\\", &lang.LangServeremail, {}, Form::Mail},
        {"Website\\", &lang.Langwebsite, {}, Form::Web},
        {"Location\\", &lang.Langserverlocation, {}, Form::Text},
        {"\\.URL\\", nullptr, "URL", Form::Web},
        {"\\.iRC\\", nullptr, "iRC", Form::Text},
    };
    // The settings stand on the round's "InitGame:" line, its first; a later line (a chat line) sets nothing.
    const std::string_view initGame = roundText.substr(0, roundText.find('\n'));
    std::vector<ServerInfoRow> rows;
    for (const Setting& s : settings) {
        std::string value = GetInfoValue(initGame, s.key);
        if (value.empty()) continue;
        ServerInfoRow row;
        row.name = s.name ? *s.name : std::string(s.fixedName);
        if (s.form == Form::Mail && IsPlainMailAddress(value)) row.value = Link("mailto:", value);
        else if (s.form == Form::Web && IsSafeWebAddress(value)) row.value = Link("", value);
        else row.value = HtmlEscape(value);
        if (s.key == "gamename\\" && value == "Call of Duty 2") isCallOfDuty2 = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteServerInfo(App& app, Db& db, std::string_view lastRound, bool& isCallOfDuty2) {
    db.Exec("DELETE FROM ServerInfo WHERE \"name\" <> ''");
    Stmt insert = db.Prepare("INSERT INTO ServerInfo (\"name\", \"value\") VALUES (?, ?)");
    for (const ServerInfoRow& row : ServerInfoRows(app.lang, lastRound, isCallOfDuty2)) {
        insert.Bind(1, row.name).Bind(2, row.value);
        insert.Run();
        insert.Reset();
    }
}

} // namespace hm
