// The fingerprint of the settings that shape the published pages.
#include "app/pagesettings.h"

#include <xxhash.h>

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "app/buildidentity.h"
#include "base/configlists.h"
#include "base/core.h"
#include "base/language.h"
#include "base/textutil.h"
#include "pages/awarddefs.h"
#include "pages/filters.h"
#include "pages/pageoptions.h"

namespace hm {

namespace {

// The settings as one text: each value with its length before it, so that no two lists of values give one text.
class SettingsText {
public:
    void Add(std::string_view value) {
        text_ += std::to_string(value.size());
        text_ += ':';
        text_ += value;
    }
    void Add(bool value) { Add(std::string_view(value ? "1" : "0")); }
    void Add(const std::vector<std::string>& values) {
        Add(std::to_string(values.size()));
        for (const std::string& v : values) Add(v);
    }
    // A file's bytes; a missing file or one that cannot be read is a value of its own.
    void AddFile(const std::string& path) {
        std::string content;
        if (path.empty() || !ReadFileBytes(path, content)) return Add(std::string_view("\x01no file"));
        Add(content);
    }
    std::string Hash() const {
        const XXH128_hash_t h = XXH3_128bits(text_.data(), text_.size());
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                      static_cast<unsigned long long>(h.low64));
        return hex;
    }

private:
    std::string text_;
};

void AddPageOptions(SettingsText& s, const PageOptions& o) {
    for (const std::string* text : {&o.HTML_Header, &o.HTML_Footer, &o.ImagePath, &o.BackDropFile, &o.PlayerImageExt,
                                    &o.WeaponImageExt, &o.MapImageExt, &o.LocationImageExt, &o.AwardImageExt,
                                    &o.OtherImageExt, &o.PlayerStat, &o.IndexPage, &o.infoName1, &o.infoValue1,
                                    &o.infoName2, &o.infoValue2, &o.Ranked, &o.MinRoundsToRank, &o.pruning})
        s.Add(*text);
    for (bool flag : {o.JScriptNeeded, o.DisplayPlayerImages, o.ShowWeapons, o.ShowMaps, o.DisplayLocationImages,
                      o.ShowAwards, o.ShowTime, o.DivideSkill, o.NoSubtract, o.ExtraTables})
        s.Add(flag);
    s.Add(o.ListFilter);
}

} // namespace

std::string PageSettingsFingerprint(const App& app) {
    const MainForm& f = app.frmMain;
    SettingsText s;
    s.Add(std::string_view("page settings 1"));
    s.Add(app.VersionLabel);
    s.Add(BuildIdentity());
    s.Add(app.ProfileName());
    s.Add(f.Datapath.text);
    if (f.OutStatToLocal.value) {
        s.Add(std::string_view("local"));
        s.Add(WithSlash(f.Output_Path.text));
    } else {
        s.Add(std::string_view("ftp"));
        for (const std::string* text : {&f.outputserver.text, &f.UploadPort.text, &f.outputlogin.text,
                                        &f.Output_Path.text})
            s.Add(*text);
    }
    AddPageOptions(s, ReadPageOptions(app));
    s.Add(f.ListBan.items);
    // Players are pruned by the day of their last game: another day may prune others.
    if (PrunesByAge(f.pruning.text)) s.Add(ShortDateText(ToLocal(app.host.Now())));
    for (const CheckBox* box : {&f.AutoMergeByGuid, &f.CorrectRoundCount1, &f.CleanupUnused}) s.Add(box->ticked());
    s.Add(f.ListeLanguage.text);
    s.AddFile(LanguageFilePath(app, f.ListeLanguage.text));
    // The weights; the maps, game types and objectives reach the pages only as the database's items (a run that
    // counts or makes pages adds theirs to it, and writes their files anew from what it then knows), which the
    // stamp follows.
    for (const char* list : {kWeaponsFile, kLocationsFile, kAdditionalSkillFile}) s.AddFile(ConfigFilePath(app, list));
    s.AddFile(AwardsFilePath(app));
    return s.Hash();
}

} // namespace hm
