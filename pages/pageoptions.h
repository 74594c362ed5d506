// The options the page writers read: one snapshot of the main window's settings (and the background picture's
// name), taken when the page step's writers start, so that every page of a build sees the same settings and a
// writer runs from a snapshot alone.
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;

struct PageOptions {
    // Frame: the profile's header and footer, the picture folder, the background picture and the fall-back script.
    std::string HTML_Header, HTML_Footer;
    std::string ImagePath;          // "" or a folder address; pictures are looked for under it
    std::string BackDropFile;       // the background picture's base name (in ImagePath + "Other/")
    bool JScriptNeeded = false;     // pictures stay hidden until they load

    // Picture switches and the extensions of each picture family.
    bool DisplayPlayerImages = false, ShowWeapons = false, ShowMaps = false, DisplayLocationImages = false,
         ShowAwards = false;
    std::string PlayerImageExt, WeaponImageExt, MapImageExt, LocationImageExt, AwardImageExt, OtherImageExt;

    // What the tables show.
    bool ShowTime = false;          // the last update with its time of day
    bool DivideSkill = false;       // skill per round in place of the skill sum
    bool NoSubtract = false;        // deaths take nothing off the skill (the weights page says "N/A")
    bool ExtraTables = false;       // AllKills and GameAction are kept: the player pages list victims and actions

    // Page names: the page the objective bar links each player name to, and the page copied to index.html.
    std::string PlayerStat, IndexPage;

    // The authorised names: only players whose key holds one of them are listed (none: everybody).
    std::vector<std::string> ListFilter;

    // The server page's settings block.
    std::string infoName1, infoValue1, infoName2, infoValue2;
    std::string Ranked, MinRoundsToRank, pruning;
};

// The options as the main window holds them now.
PageOptions ReadPageOptions(const App& app);

} // namespace hm
