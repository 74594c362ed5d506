// The small handlers of the main window's settings tabs: the tab change, the digit-only key filter, the picture
// path, the style-sheet link swap ("Add CSS"), the language choice, the game-server option pair and the two
// log-archive check boxes.
#pragma once
#include <string>

namespace hm {

struct App;

// The link that "Add CSS" puts in place of a style block, and the style sheet it names: a file of the admin's own
// beside the published pages (the program never writes it).
inline constexpr const char* kStyleSheetLink = "<link rel=\"stylesheet\" href=\"HollowmreStyle.css\" type=\"text/css\">";
inline constexpr const char* kStyleSheetFile = "HollowmreStyle.css";
// The question asked when a header or footer holds no style block.
inline constexpr const char* kStyleNotFoundQuestion =
    "Style reference not found \r\nWould you like to revert to the default?";

// A key press passes only for the digits (codes 48 to 57) and backspace (8); any other key becomes 0 (typed
// nothing).
void DigitKeyFilter(int& key);
void ReRun_KeyPress(App& app, int& key);

// Sets the frames of the tab now shown by its chosen options, and has the local lists of the "Log File" and
// "Output Folder" tabs read their folders again; an unknown caption gives a warnings line.
void SSMainTab_Click(App& app);
// Every "\" of ImagePath becomes "/", and a non-empty path gets a final "/".
void ImagePath_Validate(App& app);
// Puts the style-sheet link in place of the header's and the footer's style blocks, or, with the caption
// "Revert CSS", puts both saved texts back. A text without a style block asks whether to restore the default
// header (No the default button), unless the header holds the link. When the link went in, a console line says
// which file the pages now need in the output folder (StyleSheetNeededLine).
void AddCSS_Click(App& app);
// The console line of an "Add CSS" that put the link in: the style sheet the pages now need, and the output folder
// it belongs in (named when one is set).
std::string StyleSheetNeededLine(const std::string& outputFolder);
// Whether a text holds the style-sheet link (without regard to case).
bool HoldsStyleReference(const std::string& text);
// The text of a header or footer with its style block replaced by a line break, the link and a line break; empty
// when it has no "<style>" or no "</style>" (both found without regard to case, each from the start).
bool ReplaceStyleBlock(const std::string& text, std::string& result);
// Loads the language named by the text of ListeLanguage.
void ListeLanguage_Click(App& app);
// The "Game server parameters" frame is shown only while the switch to a temporary log is chosen.
void GameServerRunning_Click(App& app);
void GameServerNotRunning_Click(App& app);
// "Add profile name" is usable only while logs are archived; both refresh the archive-folder label.
void SaveCheck_Click(App& app);
void IncludeProfileNameInArchive_Click(App& app);
// After a profile load: the frame and the check box that follow an option whose value the load did not change.
void FollowLoadedOptions(App& app);

// Binds the handlers above to their controls.
void WireMainSettingsHandlers(App& app);

} // namespace hm
