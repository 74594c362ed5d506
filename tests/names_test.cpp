// Tests of the forms of a player name.
#include <gtest/gtest.h>

#include "base/names.h"

using namespace hm;

namespace {
// Pairs an input with its expected output for the table-driven tests of one-argument string
// functions below.
struct TextCase {
    std::string in, out;
};
}

// A blank becomes "&#32;" and "<" and ">" become numeric references, while "&" and a caret with no
// digit after it pass unchanged; "^^11x" shows a doubled code yields a single colour tag.
TEST(Names, FormatColouredNameTurnsCodesIntoFontTags) {
    const TextCase cases[] = {
        {"^1Red ^7Guy", "</font><FONT color=red>Red&#32;</FONT>Guy"},
        {"a<b>c", "a&#60;b&#62;c"},
        {"^^11x", "</font><FONT color=red>x"},             // a doubled code ends as the single code's tag
        {"^^0x", "</font><FONT color=black>x"},
        {"^^00x", "</font>x"},
        {"^0^7", "</font></FONT>"},
        {"^8g^9s^2l^3y^4b^5c^6m", "</font><FONT color=green>g</font><FONT color=#999999>s"
                                  "</font><FONT color=#00FF00>l</font><FONT color=#FFFF00>y"
                                  "</font><FONT color=blue>b</font><FONT color=#00FFFF>c"
                                  "</font><FONT color=magenta>m"},
        {"A&B", "A&B"},                                      // "&" passes unchanged
        {"^a^", "^a^"},
        {"", ""},
    };
    // Streaming the input names the failing row, since every row runs in the same expectation.
    for (const auto& c : cases) EXPECT_EQ(FormatColouredName(c.in), c.out) << c.in;
}

TEST(Names, StripColourCodesRemovesCodesInOrder) {
    const TextCase cases[] = {
        {"^1Bob^7", "Bob"},
        {"^^1x", "^x"},          // the "^1" inside "^^1" goes, its first caret stays
        {"^^0x", "x"},
        {"^^^00y", "y"},         // "^^0" first leaves "^0", removed next
        {"a ^5<b>", "a <b>"},    // nothing but codes changes
        {"^x^", "^x^"},
    };
    // As in every table here, the input is streamed so a failure shows which row broke.
    for (const auto& c : cases) EXPECT_EQ(StripColourCodes(c.in), c.out) << c.in;
}

TEST(Names, EscapePlayerNameBuildsTheKey) {
    // The lengths straddle max 90: 85 letters plus "&#32;" is exactly 90 and kept; 87 plus the
    // 5-character reference would be 92, so the key stops at the 87 letters.
    const std::string letters85(85, 'a'), letters87(87, 'b'), letters100(100, 'c');
    struct Case {
        std::string in;
        int max;
        std::string out;
    } cases[] = {
        {"^1Bob", 90, "Bob"},
        {"^2Big^7 Bob", 90, "Big&#32;Bob"},
        {"<x>", 90, "&#60;x&#62;"},
        {"a&#32;b", 90, "a&#32;b"},                            // no "<", ">" or blank: kept as it is
        {letters100, 90, letters100},                          // no blank: never cut
        {letters87 + " xy", 90, letters87},                    // the reference would pass 90
        {letters85 + " xy", 90, letters85 + "&#32;"},          // 85 + 5 fills the key
        {"ab cd", 4, "ab"},
        {"ab cd", 7, "ab&#32;"},
        {"ab cd", 8, "ab&#32;c"},
        {"^1a b^7cd", 8, "a&#32;bc"},                          // the codes do not count
        {"", 90, ""},
    };
    for (const auto& c : cases) {
        std::string key = EscapePlayerName(c.in, c.max);
        EXPECT_EQ(key, c.out) << c.in << " / " << c.max;
        // The bound is checked only for names holding "<", ">" or a blank; a name with none is
        // kept whole, as the 100-letter row exceeds 90.
        if (c.in.find_first_of("<> ") != std::string::npos) {
            EXPECT_LE(key.size(), static_cast<size_t>(c.max));
        }
    }
}

TEST(Names, UnescapeAndPlainForms) {
    // Names with no colour codes and under the limit survive escaping and unescaping unchanged.
    for (const std::string name : {"Big Bob", "<b>x</b>", "a  b", "plain"}) {
        EXPECT_EQ(UnescapePlayerName(EscapePlayerName(name, 90)), name);
    }
    // "&#3&#60;2;" shows only whole references are decoded, and the result is not scanned again.
    const TextCase unescape[] = {
        {"&#60;&#62;&#32;", "<> "},
        {"&amp;&#33;", "&amp;&#33;"},     // only the three references
        {"&#3&#60;2;", "&#3<2;"},
    };
    for (const auto& c : unescape) EXPECT_EQ(UnescapePlayerName(c.in), c.out) << c.in;
    // The plain form both removes colour codes and decodes the references.
    EXPECT_EQ(PlainPlayerName("^1Big&#32;^7Bob&#60;"), "Big Bob<");
    EXPECT_EQ(PlainPlayerName(EscapePlayerName("^3The Boss", 90)), "The Boss");
}

TEST(Names, StripLineBreaks) {
    const TextCase cases[] = {{"two\r\nwords", "twowords"}, {"\ra\nb\r", "ab"}, {"none", "none"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(StripLineBreaks(c.in), c.out);
}

// The rows show truncation, not rounding (2/3 gives "0.66", 200/3 gives "66.6"), four characters
// at most (123 gives "0123", 12345 gives "1234", 1000/3 gives "333."), "-" for a zero denominator,
// and "<0.1" for -1/2.
TEST(Names, FormatRatioFollowsTheWorkedTable) {
    struct Case {
        long num, den;
        const char* out;
    } cases[] = {
        {5, 0, "-"},       {0, 7, "0"},        {1, 20, "<0.1"},   {1, 10, "0.10"},   {1, 3, "0.33"},
        {2, 3, "0.66"},    {1, 1, "1.00"},     {3, 2, "1.50"},    {7, 3, "2.33"},    {10, 1, "10.0"},
        {25, 2, "12.5"},   {200, 3, "66.6"},   {100, 1, "100"},   {123, 1, "0123"},  {1000, 1, "1000"},
        {12345, 1, "1234"}, {-1, 2, "<0.1"},   {-3, 3, "-"},
        // beyond the table
        {0, 0, "-"},       {-7, 0, "-"},       {999, 1000, "0.99"}, {1, 9, "0.11"}, {99, 1, "99.0"},
        {1000, 3, "333."},   {123456789, 1, "1234"}, {2147483647, 1, "2147"},
        {1, 100000, "<0.1"},
    };
    // Printing numerator and denominator identifies the failing row.
    for (const auto& c : cases) EXPECT_EQ(FormatRatio(c.num, c.den), c.out) << c.num << "/" << c.den;
}
