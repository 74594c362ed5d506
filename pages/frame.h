// The frame every statistics page is built in: the head (the profile's header with its background picture),
// the picture cells and their fall-back script, the player page file names, the foot and the signature.
// All are pure text builders over the page step's options.
#pragma once
#include <string>

#include "base/host.h"
#include "pages/pageoptions.h"

namespace hm {

struct App;

// The maker's web address printed in the signature.
inline constexpr const char* kMakerWebAddress = "https://hollowmere.example.org/";

// HTML_Header with every "@BACKGROUNDIMAGEPATH@" replaced by ImagePath + "Other/" + BackDropFile + "." +
// OtherImageExt.
std::string BuildPageHeader(const PageOptions& o);
// HTML_Footer with the same replacement.
std::string BuildPageFooter(const PageOptions& o);

// The player page's file name ("player_" + stem + ".html") of a player key, or with bare the stem alone: the key's
// references turned back, colour codes removed, every byte outside A-Z [ a-z 0-9 ] ^ _ ( ) - . ! = { } written as
// "+" and its value in two hex digits (blank-filled), all lower case. Never holds "/" or "\". A stem longer than 200
// bytes is cut to 183 and ends in "~" and 16 hex digits of a hash of the whole stem (file names end at 255 bytes).
std::string BuildPlayerFileName(const std::string& key, bool bare);

// One table cell with a picture (show set, kind "img"), the empty head cell "<th></th>" (show set, another kind),
// or empty text (show not set). The picture name is trimmed and lower-cased; the link is trimmed and otherwise
// kept as it is, since it names a page file whose name may hold capitals and escapes.
std::string BuildImageCell(const PageOptions& o, const std::string& ext, bool show, const std::string& kind,
                           const std::string& image, const std::string& folder, const std::string& link);

// The script block with the picture fall-back functions (ShowImage only with JScriptNeeded ticked).
std::string BuildImageScript(const PageOptions& o);

// The block that closes the last table and the body: generator line with the date and time (now, or `now`), then
// the supporters.
std::string BuildPageSignature(const App& app);
std::string BuildPageSignature(const App& app, Clock::time_point now);

// The picture cell of a listed player (its bare file name + "_sm" in Players, linked to its page), and the
// head cell of that column.
std::string PlayerImageCell(const PageOptions& o, const std::string& bareFileName);
std::string PlayerImageHeadCell(const PageOptions& o);

} // namespace hm
