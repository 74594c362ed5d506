// The weights page ("weights.html").
#include "pages/weights.h"

#include <algorithm>
#include <vector>

#include "base/core.h"
#include "base/language.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagewriter.h"

namespace hm {

namespace {

const char* const kCell = "</td><td width=25% align=center class=other>";

std::string ItemRow(const App& app, const std::string& label, double weight) {
    const std::string w = FormatNumber(weight);
    std::string r = "<tr><td width=50% align=center class=other><b>" + label +
                    "</td><td width=25% align=center class=other> +" + w;
    if (app.frmMain.NoSubtract.ticked()) r += std::string(kCell) + "N/A";
    else r += std::string(kCell) + "-" + w;
    return r + "</td></tr>";
}

bool IsKillDeathTerm(const std::string& name) { return !name.empty() && (name[0] == 'K' || name[0] == 'M'); }

void WriteAdditionalSkillRows(App& app, PageWriter& page) {
    const auto& terms = app.lists.ListeAdditionalSkill;
    const std::string multipliedBy = GetLanguageText(app, "Skill", "multiplied by");
    std::vector<std::string> shown;   // partners already written with their first member
    for (const NameWeight& j : terms) {
        if (j.Name.empty()) continue;
        std::string labelKey = j.Name;
        std::string deathText = "N/A";
        if (IsKillDeathTerm(j.Name)) {
            const std::string stem = j.Name.substr(1);
            const char other = j.Name[0] == 'K' ? 'M' : 'K';
            const NameWeight* partner = nullptr;
            for (const NameWeight& k : terms) {
                if (!k.Name.empty() && k.Name[0] == other && Right(k.Name, stem.size()) == stem) {
                    partner = &k;
                    break;
                }
            }
            if (partner) {
                labelKey = stem;
                deathText = FormatNumber(partner->Weight);
                shown.push_back(partner->Name);
            } else {
                labelKey = (j.Name[0] == 'K' ? "Kill : " : "Death : ") + stem;
            }
        }
        if (std::find(shown.begin(), shown.end(), j.Name) != shown.end()) continue;
        const std::string label =
            ReplaceAll(GetLanguageText(app, "Skill", labelKey), "_", " ") + " " + multipliedBy;
        page.Line("<tr><td width=50% align=center class=other><b>" + label +
                  (j.Weight > 0 ? " </td><td width=25% align=center class=other> +"
                                : " </td><td width=25% align=center class=other> ") +
                  FormatNumber(j.Weight) + kCell + deathText + "</td></tr>");
    }
}

} // namespace

void WriteWeightsPage(App& app) {
    const LanguageTexts& l = app.lang;
    PageWriter page("weights.html");
    page.Line(BuildPageHeader(app) + app.NavigationBar + BuildImageScript(app));
    page.Line("<h1>" + l.LangWeights + "</h1>");
    page.Line("<br><table width=40%><tr><th width=50% align=center class=head ><b>" + l.LangItem +
              "</th><th width=25% align=center class=head><b>" + l.LangKillBias +
              "</th><TH width=25% align=center><a class=head <b>" + l.LangDeathBias + "</a></th>");
    for (const NameWeight& w : app.lists.ListeWeapon) {
        if (w.Name == "none") continue;
        const std::string label = ReplaceAll(ReplaceAll(GetLanguageText(app, "Weapon", w.Name), "_mp", ""), "_", " ");
        page.Line(ItemRow(app, label, w.Weight));
    }
    for (const NameWeight& loc : app.lists.Listelocation) page.Line(ItemRow(app, ReplaceAll(loc.Name, "_", " "), loc.Weight));
    WriteAdditionalSkillRows(app, page);
    page.Line(BuildPageFooter(app));
    page.Line(BuildPageSignature(app));
    page.Save(app);
}

} // namespace hm
