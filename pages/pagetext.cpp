// Name and link texts of the statistics pages.
#include "pages/pagetext.h"

#include <cmath>

#include "base/names.h"
#include "store/db.h"

namespace hm {

std::string PlayerNameHtml(const std::string& rawName) {
    // "<", ">" and blanks become the references FormatColouredName writes; the other special bytes go here.
    std::string s = ReplaceAll(rawName, "&", "&amp;");
    s = ReplaceAll(s, "\"", "&quot;");
    return FormatColouredName(ReplaceAll(s, "'", "&#39;"));
}

std::string PageHref(std::string_view fileName) {
    return HtmlEscape(ReplaceAll(ReplaceAll(fileName, "#", "%23"), " ", "%20"));
}

std::string ItemPageName(std::string_view prefix, std::string_view item) {
    std::string r(prefix);
    r += SafeFileStem(item);
    r += ".html";
    return r;
}

std::string FieldText(const Stmt& st, int col) {
    if (st.IsNull(col)) return "";
    return FieldNumberText(st.Double(col));
}

std::string FieldNumberText(double d) {
    if (std::fabs(d) < 9.0e15 && d == std::trunc(d)) return FormatWhole(static_cast<long long>(d));
    return FormatNumber(d);
}

} // namespace hm
