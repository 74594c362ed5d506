// The weights page ("weights.html").
#include "pages/weights.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/core.h"
#include "base/language.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagewriter.h"
#include "store/columns.h"

namespace hm {

namespace {

// Closes one cell and opens the next 25% centred cell; placed between the kill and death columns.
const char* const kCell = "</td><td width=25% align=center class=other>";

// Builds one item row: the label in bold, +weight in the kill column and -weight in the death
// column, or "N/A" there when NoSubtract is set.
std::string ItemRow(const PageOptions& o, const std::string& label, double weight) {
    const std::string w = FormatNumber(weight);
    std::string r = "<tr><td width=50% align=center class=other><b>" + label +
                    "</td><td width=25% align=center class=other> +" + w;
    if (o.NoSubtract) r += std::string(kCell) + "N/A";
    else r += std::string(kCell) + "-" + w;
    return r + "</td></tr>";
}

// A term whose name has a count kind is paired with the first term of the other kind whose name
// ends with the same stem. The pair then shares one row: the stem is the label, this term's weight
// goes in the kill column and the partner's weight in the death column.
void WriteAdditionalSkillRows(App& app, PageWriter& page) {
    const auto& terms = app.lists.ListeAdditionalSkill;
    const std::string multipliedBy = GetLanguageText(app, "Skill", "multiplied by");
    std::vector<std::string> shown;   // partners already written with their first member
    for (const NameWeight& j : terms) {
        if (j.Name.empty()) continue;
        std::string labelKey = j.Name;
        std::string deathText = "N/A";
        if (const std::optional<CountKind> kind = CountKindOf(j.Name)) {
            const std::string stem(ColumnItem(j.Name));
            const NameWeight* partner = nullptr;
            for (const NameWeight& k : terms) {
                // Only the other kind with a matching name suffix counts as the partner; the first
                // such term wins.
                if (CountKindOf(k.Name) == OtherKind(*kind) && Right(k.Name, stem.size()) == stem) {
                    partner = &k;
                    break;
                }
            }
            if (partner) {
                labelKey = stem;
                deathText = FormatNumber(partner->Weight);
                shown.push_back(partner->Name);
            } else {
                // With no partner, the label shows the kind and the death column stays "N/A".
                labelKey = (*kind == CountKind::Kills ? "Kill : " : "Death : ") + stem;
            }
        }
        // This runs after the partner search, so a term already written as an earlier term's
        // partner gets no row of its own.
        if (std::find(shown.begin(), shown.end(), j.Name) != shown.end()) continue;
        const std::string label =
            ReplaceAll(GetLanguageText(app, "Skill", labelKey), "_", " ") + " " + multipliedBy;
        // Only a positive weight gets a "+" added; zero or a negative weight is printed as
        // FormatNumber gives it.
        page.Line("<tr><td width=50% align=center class=other><b>" + label +
                  (j.Weight > 0 ? " </td><td width=25% align=center class=other> +"
                                : " </td><td width=25% align=center class=other> ") +
                  FormatNumber(j.Weight) + kCell + deathText + "</td></tr>");
    }
}

} // namespace

void WriteWeightsPage(App& app, const PageOptions& o) {
    const LanguageTexts& l = app.lang;
    PageWriter page("weights.html");
    page.Line(BuildPageHeader(o) + app.NavigationBar + BuildImageScript(o));
    page.Line("<h1>" + l.LangWeights + "</h1>");
    page.Line("<br><table width=40%><tr><th width=50% align=center class=head ><b>" + l.LangItem +
              "</th><th width=25% align=center class=head><b>" + l.LangKillBias +
              "</th><TH width=25% align=center><a class=head <b>" + l.LangDeathBias + "</a></th>");
    for (const NameWeight& w : app.lists.ListeWeapon) {
        if (w.Name == "none") continue;
        // Removes every "_mp", then turns underscores into spaces: the text "m16_mp" becomes
        // "m16".
        const std::string label = ReplaceAll(ReplaceAll(GetLanguageText(app, "Weapon", w.Name), "_mp", ""), "_", " ");
        page.Line(ItemRow(o, label, w.Weight));
    }
    for (const NameWeight& loc : app.lists.Listelocation)
        page.Line(ItemRow(o, ReplaceAll(loc.Name, "_", " "), loc.Weight));
    WriteAdditionalSkillRows(app, page);
    page.Line(BuildPageFooter(o));
    page.Line(BuildPageSignature(app));
    // The page is saved only after every line has been added.
    page.Save(app);
}

} // namespace hm
