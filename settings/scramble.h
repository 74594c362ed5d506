// The keyless, reversible scramble of the three passwords kept in a profile (logpass, Rcon, outputpass).
// Stored form: two upper-case hex digits per character, each the character's Windows-1252 code minus
// kScrambleOffset (a code below the offset, only a control character, gives the four digits of its 16-bit
// two's complement). On reading, one leading marker letter (kScrambleMarkers) is skipped. The arithmetic is done
// on the code-page bytes, so every byte from the offset up (letters such as "é" or "ß" included) comes back as it
// went in.
#pragma once
#include <string>

namespace hm {

struct App;

inline constexpr int kScrambleOffset = 32;
inline constexpr char kScrambleMarkers[2] = {'S', 'X'};

// Removes the line breaks of a password (one warnings line "InStr(1, Chaine, vbCr)" when it held a CR, then
// "InStr(1, Chaine, vbLf)" when it held a LF; the password itself is never logged) and, when enabled, scrambles it.
std::string ScrambleText(App& app, const std::string& Chaine, bool enabled);
// Reads a stored form back; pairs that are not two upper-case hex digits are skipped. Unchanged when not enabled.
std::string UnscrambleText(const std::string& Chaine, bool enabled);

} // namespace hm
