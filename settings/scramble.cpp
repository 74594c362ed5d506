// The keyless, reversible scramble of the three passwords kept in a profile (logpass, Rcon, outputpass).
#include "settings/scramble.h"

#include "base/console.h"
#include "base/core.h"

namespace hm {

namespace {

const char* const kHexDigits = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are not hex digits here
}

} // namespace

std::string ScrambleText(App& app, const std::string& Chaine, bool enabled) {
    if (Chaine.find('\r') != std::string::npos) AppendWarning(app, "InStr(1, Chaine, vbCr)");
    if (Chaine.find('\n') != std::string::npos) AppendWarning(app, "InStr(1, Chaine, vbLf)");
    std::string text;
    text.reserve(Chaine.size());
    for (char c : Chaine)
        if (c != '\r' && c != '\n') text += c;
    if (!enabled) return text;

    std::string r;
    r.reserve(text.size() * 2);
    for (char c : text) {
        int v = static_cast<unsigned char>(c) - kScrambleOffset;
        if (v < 0) {  // 16-bit two's complement: four digits
            unsigned u = static_cast<unsigned>(v) & 0xFFFFu;
            r += kHexDigits[(u >> 12) & 15];
            r += kHexDigits[(u >> 8) & 15];
            v = static_cast<int>(u & 0xFFu);
        }
        r += kHexDigits[(v >> 4) & 15];
        r += kHexDigits[v & 15];
    }
    return r;
}

std::string UnscrambleText(const std::string& Chaine, bool enabled) {
    if (!enabled) return Chaine;
    size_t pos = 0;
    if (!Chaine.empty() && (Chaine[0] == kScrambleMarkers[0] || Chaine[0] == kScrambleMarkers[1])) pos = 1;
    std::string r;
    r.reserve(Chaine.size() / 2);
    for (; pos + 1 < Chaine.size(); pos += 2) {
        int hi = HexValue(Chaine[pos]), lo = HexValue(Chaine[pos + 1]);
        if (hi < 0 || lo < 0) continue;
        // One byte per pair; a value the scrambler never writes (above 255 minus the offset) wraps round.
        r += static_cast<char>((hi * 16 + lo + kScrambleOffset) & 0xFF);
    }
    return r;
}

} // namespace hm
