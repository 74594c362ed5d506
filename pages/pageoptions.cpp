// The snapshot of the settings the page writers read.
#include "pages/pageoptions.h"

#include "base/core.h"

namespace hm {

// Each setting is read once into a plain value: text fields keep their text and ticked() turns
// each check box into a bool. MakeStat calls this once per build, so later changes in the window
// do not reach pages already being written.
PageOptions ReadPageOptions(const App& app) {
    const MainForm& f = app.frmMain;
    PageOptions o;
    o.HTML_Header = f.HTML_Header.text;
    o.HTML_Footer = f.HTML_Footer.text;
    o.ImagePath = f.ImagePath.text;
    // The background picture's name comes from the app itself, not from the main window.
    o.BackDropFile = app.BackDropFile;
    o.JScriptNeeded = f.JScriptNeeded.ticked();
    o.DisplayPlayerImages = f.DisplayPlayerImages.ticked();
    o.ShowWeapons = f.ShowWeapons.ticked();
    o.ShowMaps = f.ShowMaps.ticked();
    o.DisplayLocationImages = f.DisplayLocationImages.ticked();
    o.ShowAwards = f.ShowAwards.ticked();
    o.PlayerImageExt = f.PlayerImageExt.text;
    o.WeaponImageExt = f.WeaponImageExt.text;
    o.MapImageExt = f.MapImageExt.text;
    o.LocationImageExt = f.LocationImageExt.text;
    o.AwardImageExt = f.AwardImageExt.text;
    o.OtherImageExt = f.OtherImageExt.text;
    o.ShowTime = f.ShowTime.ticked();
    o.DivideSkill = f.DivideSkill.ticked();
    o.NoSubtract = f.NoSubtract.ticked();
    o.ExtraTables = f.ExtraTables.ticked();
    o.PlayerStat = f.PlayerStat.text;
    o.IndexPage = f.IndexPage.text;
    o.infoName1 = f.infoName1.text;
    o.infoValue1 = f.infoValue1.text;
    o.infoName2 = f.infoName2.text;
    o.infoValue2 = f.infoValue2.text;
    o.Ranked = f.Ranked.text;
    o.MinRoundsToRank = f.MinRoundsToRank.text;
    o.pruning = f.pruning.text;
    // An empty ListFilter lists every player.
    o.ListFilter = f.ListFilter.items;
    return o;
}

} // namespace hm
