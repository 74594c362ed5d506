// The frame every statistics page is built in.
#include "pages/frame.h"

#include <cstdint>

#include "base/core.h"
#include "base/names.h"
#include "pages/pagetext.h"

namespace hm {

namespace {

std::string BackgroundAddress(const PageOptions& o) {
    // The picture name comes from the profile or the style editor: written escaped, it cannot leave its attribute.
    return o.ImagePath + "Other" + "/" + HtmlEscape(o.BackDropFile) + "." + o.OtherImageExt;
}

bool KeptInFileName(unsigned char c) {
    return (c >= 65 && c <= 91) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) || (c >= 93 && c <= 95) ||
           c == 40 || c == 41 || c == 45 || c == 46 || c == 33 || c == 61 || c == 123 || c == 125;
}

// A file name holds at most 255 bytes, and a key of 90 bytes can make a stem of 270. A longer stem keeps its
// first bytes and ends in "~" and 16 hex digits of a hash of the whole stem ("~" never stands in a stem), so that
// two long names still get pages of their own.
constexpr size_t kMaxStemLength = 200;

std::string LimitStemLength(std::string stem) {
    if (stem.size() <= kMaxStemLength) return stem;
    uint64_t h = 14695981039346656037ULL;   // FNV-1a
    for (unsigned char c : stem) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char* hex = "0123456789abcdef";
    stem.resize(kMaxStemLength - 17);
    stem += '~';
    for (int shift = 60; shift >= 0; shift -= 4) stem += hex[(h >> shift) & 15];
    return stem;
}

// A text for a single-quoted JavaScript string inside an HTML attribute: the backslash, quotes, "&", "<", ">" and
// control bytes are written as \xNN, so neither the string nor the attribute can end early (the browser decodes
// the attribute's entities before the script reads it, so HTML escaping alone is not enough).
std::string ScriptStringText(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::string_view("\\'\"&<>").find(ch) != std::string_view::npos) {
            r += "\\x";
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r += ch;
        }
    }
    return r;
}

} // namespace

std::string BuildPageHeader(const PageOptions& o) {
    return ReplaceAll(o.HTML_Header, "@BACKGROUNDIMAGEPATH@", BackgroundAddress(o));
}

std::string BuildPageFooter(const PageOptions& o) {
    return ReplaceAll(o.HTML_Footer, "@BACKGROUNDIMAGEPATH@", BackgroundAddress(o));
}

std::string BuildPlayerFileName(const std::string& key, bool bare) {
    static const char* hex = "0123456789ABCDEF";
    const std::string plain = StripColourCodes(UnescapePlayerName(key));
    std::string r;
    r.reserve(plain.size() * 3 + 12);
    for (char ch : plain) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (KeptInFileName(c)) {
            r += ch;
        } else {
            r += '+';
            r += c < 16 ? ' ' : hex[c >> 4];
            r += hex[c & 15];
        }
    }
    r = LimitStemLength(LCase(r));
    return bare ? r : "player_" + r + ".html";
}

std::string BuildImageCell(const PageOptions& o, const std::string& ext, bool show, const std::string& kind,
                           const std::string& image, const std::string& folder, const std::string& link) {
    if (!show) return "";
    if (kind != "img") return "<th></th>";
    const std::string picture = HtmlEscape(LCase(Trim(image)));
    const std::string& imagePath = o.ImagePath;
    std::string base;
    if (!imagePath.empty()) {
        base = imagePath;
        if (base.back() != '/') base += '/';
        base += folder;
    }
    const std::string source = base + "/" + picture + "." + ext;
    const std::string target = PageHref(Trim(link));   // a page is found by its name byte for byte
    const bool script = o.JScriptNeeded;
    std::string r;
    r.reserve(160 + 2 * (base.size() + picture.size()) + target.size());
    if (!target.empty()) {
        r += "<td align=center><a href='";
        r += target;
        r += script ? ".html'><img style=\"Display:none\" onLoad=\"ShowImage(this)\" border=0 src=\""
                    : ".html'><img border=0 src=\"";
    } else {
        r += script ? "<td align=center><img style=\"Display:none\" onLoad=\"ShowImage(this)\" border=0 src=\""
                    : "<td align=center><img border=0 src=\"";
    }
    r += source;
    r += "\" onError=\"ErrorImg(this,'";
    r += ScriptStringText(base + "/");
    r += "','";
    r += ScriptStringText(LCase(Trim(image)));
    r += "', '";
    r += ScriptStringText(ext);
    r += target.empty() ? "');\"></td>" : "');\"></a></td>";
    return r;
}

std::string BuildImageScript(const PageOptions& o) {
    std::string r =
        "<script><!--\r\n"
        "var TRIED_EVERYTHING = 998;\r\n"
        "var IMBROKEN = 999;\r\n"
        "var ImageNotFound;\r\n";
    if (o.JScriptNeeded) {
        r += "function ShowImage(obj)\r\n"
             "{\r\n"
             "  obj.style.display = '';\r\n"
             "  return(0);\r\n"
             "}\r\n";
    }
    r += "function ErrorImg(obj, folder, image, ext)\r\n"
         "{\r\n"
         "  switch(obj.NextTry)\r\n"
         "  {\r\n"
         "    case IMBROKEN:\r\n"
         "      break;\r\n"
         "    case TRIED_EVERYTHING:\r\n"
         "      obj.NextTry = IMBROKEN;\r\n"
         "      obj.src = folder + 'image_not_found.' + ext;\r\n"
         "      break;\r\n"
         "    default:\r\n"
         "      if (image.substr(image.length - 3,3) == '_sm')\r\n"
         "      {\r\n"
         "        obj.NextTry = IMBROKEN;\r\n"
         "        obj.src = folder + 'image_not_found.' + ext;\r\n"
         "      }\r\n"
         "      else\r\n"
         "      {\r\n"
         "        obj.NextTry = TRIED_EVERYTHING;\r\n"
         "        obj.src = folder + image + '_sm.' + ext;\r\n"
         "      }\r\n"
         "      break;\r\n"
         "  }\r\n"
         "  return(0);\r\n"
         "}\r\n"
         "// -->\r\n"
         "</script>\r\n";
    return r;
}

std::string BuildPageSignature(const App& app) { return BuildPageSignature(app, app.host.Now()); }

std::string BuildPageSignature(const App& app, Clock::time_point when) {
    const LanguageTexts& l = app.lang;
    const DateTime now = ToLocal(when);
    std::string r = "</table><h3><br>";
    r += l.LangStatGeneratedBy;
    r += "<b><i><a href=\"";
    r += kMakerWebAddress;
    r += "\" target=\"_blank\">Hollowmere  V";
    r += app.VersionLabel;
    r += "</a> -  ";
    r += ShortDateText(now);
    r += ", ";
    r += LongTimeText(now);
    r += "\r\n";
    r += "<h3><br>Version supported by ";
    r += l.LangSupportPeople;
    r += " <b><i><a href=\"";
    r += l.LangSupportWebSite;
    r += "\" target=_blank>";
    r += l.LangVisitWebSiteHere;
    r += "</a></body>";
    return r;
}

std::string PlayerImageCell(const PageOptions& o, const std::string& bareFileName) {
    return BuildImageCell(o, o.PlayerImageExt, o.DisplayPlayerImages, "img", bareFileName + "_sm", "Players",
                          "player_" + bareFileName);
}

std::string PlayerImageHeadCell(const PageOptions& o) {
    return BuildImageCell(o, "", o.DisplayPlayerImages, "th", "", "", "");
}

} // namespace hm
