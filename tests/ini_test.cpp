// Tests of the INI reader and writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/ini.h"
#include "support/testing.h"

using namespace hm;
using hm::test::ReadFile;
using hm::test::TempDir;
using hm::test::WriteFile;

namespace {

const char* kWindowsFile =
    "; written by hand\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "DataPath = c:\\stats\\temp.mdb  \r\n"
    "\tEmpty=\r\n"
    "[ LogFile ]\r\n"
    "LOGSERVER=\tftp.example.org\r\n"
    "; a comment\r\n"
    "logserver=second one loses\r\n"
    "novalue\r\n"
    "\r\n"
    "[general]\r\n"
    "DataPath=the second section of a name is never read\r\n";

} // namespace

TEST(Ini, ReadsWithWindowsRules) {
    TempDir d;
    std::string f = (d / "p.ini").string();
    WriteFile(f, kWindowsFile);
    struct Case { const char* section; const char* key; const char* def; const char* want; } cases[] = {
        {"General", "DataPath", "x", "c:\\stats\\temp.mdb"},      // blanks around "=" and the value go
        {"GENERAL", "datapath", "x", "c:\\stats\\temp.mdb"},      // names match without regard to case
        {"General", "Empty", "x", ""},                            // an empty value is a value, not the default
        {"LogFile", "logserver", "x", "ftp.example.org"},         // first key of a name wins; tab trimmed
        {"logfile", "novalue", "dflt", "dflt"},                    // a line without "=" holds no key
        {"LogFile", "; a comment", "dflt", "dflt"},
        {"General", "orphan", "dflt", "dflt"},                    // keys before the first section are not read
        {"Missing", "DataPath", "  dflt  ", "dflt"},               // the default is trimmed too
        {"General", "Missing", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniReadString(f, c.section, c.key, c.def, kProfileBuffer), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(IniReadString((d / "none.ini").string(), "General", "DataPath", "Missing", kProfileBuffer), "Missing");
}

TEST(Ini, LineEndsOfEveryKindAreRead) {
    for (const char* brk : {"\r\n", "\n", "\r"}) {
        IniFile ini;
        std::string b = brk;
        ini.Parse("[A]" + b + "one=1" + b + "[B]" + b + "two = 2" + b + "three=3");
        EXPECT_EQ(ini.Get("a", "ONE", "", 800), "1");
        EXPECT_EQ(ini.Get("b", "two", "", 800), "2");
        EXPECT_EQ(ini.Get("b", "three", "", 800), "3");  // last line without a break
    }
}

TEST(Ini, ReadsAreCutToTheBuffer) {
    IniFile ini;
    ini.Parse("[S]\r\nk=" + std::string(1500, 'x') + "\r\n");
    EXPECT_EQ(ini.Get("S", "k", "", kProfileBuffer).size(), 799u);
    EXPECT_EQ(ini.Get("S", "k", "", kLanguageBuffer).size(), 999u);
    EXPECT_EQ(ini.Get("S", "none", std::string(900, 'd'), kProfileBuffer).size(), 799u);
    EXPECT_EQ(ini.Get("S", "k", "", 0), "");
}

TEST(Ini, WritesInPlaceKeepingEveryOtherLine) {
    TempDir d;
    std::string f = (d / "p.ini").string();
    WriteFile(f, kWindowsFile);
    EXPECT_TRUE(IniWriteString(f, "general", "DATAPATH", "/srv/stats/temp.mdb"));  // replaced where it stands
    EXPECT_TRUE(IniWriteString(f, "LogFile", "loglogin", "bob"));                  // new key ends its section
    EXPECT_TRUE(IniWriteString(f, "Filters", "Ranked", "5"));                      // new section ends the file
    EXPECT_EQ(ReadFile(f),
              "; written by hand\r\n"
              "orphan=before any section\r\n"
              "[General]\r\n"
              "DataPath=/srv/stats/temp.mdb\r\n"
              "\tEmpty=\r\n"
              "[ LogFile ]\r\n"
              "LOGSERVER=\tftp.example.org\r\n"
              "; a comment\r\n"
              "logserver=second one loses\r\n"
              "novalue\r\n"
              "loglogin=bob\r\n"
              "\r\n"
              "[general]\r\n"
              "DataPath=the second section of a name is never read\r\n"
              "[Filters]\r\n"
              "Ranked=5\r\n");
    EXPECT_EQ(IniReadString(f, "GENERAL", "datapath", "", kProfileBuffer), "/srv/stats/temp.mdb");
}

TEST(Ini, WriteCreatesTheFileAndLfFilesComeBackAsCrLf) {
    TempDir d;
    std::string f = (d / "new.ini").string();
    EXPECT_TRUE(IniWriteString(f, "General", "DataPath", "x"));
    EXPECT_TRUE(IniWriteString(f, "General", "Other", "y"));
    EXPECT_EQ(ReadFile(f), "[General]\r\nDataPath=x\r\nOther=y\r\n");

    std::string lf = (d / "lf.ini").string();
    WriteFile(lf, "[A]\nk=1\nj=2");
    EXPECT_TRUE(IniWriteString(lf, "a", "K", "3"));
    EXPECT_EQ(ReadFile(lf), "[A]\r\nk=3\r\nj=2\r\n");
}

TEST(Ini, LineBreaksNeverReachTheFile) {
    TempDir d;
    std::string f = (d / "p.ini").string();
    // A value trying to inject a section and a key is written as one line.
    EXPECT_TRUE(IniWriteString(f, "GameServer", "ServerMessage", "hi\r\n[General]\r\nDataPath=/etc/passwd\nx\ry"));
    EXPECT_EQ(ReadFile(f), "[GameServer]\r\nServerMessage=hi [General] DataPath=/etc/passwd x y\r\n");
    EXPECT_EQ(IniReadString(f, "General", "DataPath", "none", kProfileBuffer), "none");
    // Names that could not be read back as themselves are refused, and the file is left alone.
    for (auto [s, k] : {std::pair{"Gen\neral", "k"}, {"Gen]eral", "k"}, {"", "k"}, {"S", "a=b"}, {"S", "x\r\ny"},
                        {"S", "[T]"}, {"S", ";c"}, {"S", " "}})
        EXPECT_FALSE(IniWriteString(f, s, k, "v")) << s << "/" << k;
    EXPECT_EQ(ReadFile(f), "[GameServer]\r\nServerMessage=hi [General] DataPath=/etc/passwd x y\r\n");
}

// A text editor that saves as UTF-8 may put a byte-order mark before the first section: the section is read all
// the same, and a write keeps the mark where it was.
TEST(Ini, AByteOrderMarkBeforeTheFirstSectionIsNoPartOfIt) {
    TempDir d;
    const std::string f = (d / "p.ini").string();
    WriteFile(f, "\xEF\xBB\xBF[General]\r\nDataPath=/srv/stats.mdb\r\n");
    EXPECT_EQ(IniReadString(f, "General", "DataPath", "Missing", kProfileBuffer), "/srv/stats.mdb");
    ASSERT_TRUE(IniWriteString(f, "General", "Other", "1"));
    EXPECT_EQ(ReadFile(f), "\xEF\xBB\xBF[General]\r\nDataPath=/srv/stats.mdb\r\nOther=1\r\n");
    // A mark anywhere else is an ordinary byte of its line.
    WriteFile(f, "[General]\r\n\xEF\xBB\xBF" "DataPath=x\r\n");
    EXPECT_EQ(IniReadString(f, "General", "DataPath", "Missing", kProfileBuffer), "Missing");
}

// A user's file is written readable by all and writable by its owner at most, whatever the umask; a file it
// replaces keeps its mode within that.
TEST(Ini, UserFilesAreWritableByTheirOwnerOnly) {
    TempDir d;
    const std::string f = (d / "lang.ini").string();
    IniFile ini;
    ini.Set("General", "k", "v");
    const mode_t old = umask(0);
    const bool written = ini.Save(f);
    umask(old);
    ASSERT_TRUE(written);
    struct stat st{};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    for (const auto& [before, after] : {std::pair{0666u, 0644u}, {0640u, 0640u}, {0600u, 0600u}, {0755u, 0644u}}) {
        ASSERT_EQ(chmod(f.c_str(), before), 0);
        ASSERT_TRUE(IniWriteString(f, "General", "k", "w"));
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, after) << std::oct << before;
    }
}

TEST(Ini, SaveKeepsOrRestrictsPermissions) {
    TempDir d;
    std::string f = (d / "p.ini").string();
    IniFile ini;
    ini.Set("S", "k", "v");
    ASSERT_TRUE(ini.Save(f, IniFileMode::OwnerOnly));
    struct stat st{};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(IniWriteString(f, "S", "k", "w"));  // an update keeps the owner-only mode
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(IniReadString(f, "s", "K", "", kProfileBuffer), "w");
}

TEST(Ini, AnOwnerOnlyFileIsNeverReadableByOthersWhileItIsWritten) {
    // The file is created owner-only before its first byte, whatever the umask and whatever an interrupted
    // earlier write left under the temporary name.
    TempDir d;
    const std::string f = (d / "p.ini").string();
    WriteFile(f + ".tmp~", "left by a killed run");
    chmod((f + ".tmp~").c_str(), 0644);
    const mode_t old = umask(0);
    const bool written = WriteFileAtomic(f, "[S]\r\npassword=x\r\n", FileAccess::OwnerOnly);
    umask(old);
    ASSERT_TRUE(written);
    struct stat st{};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(f), "[S]\r\npassword=x\r\n");
}
