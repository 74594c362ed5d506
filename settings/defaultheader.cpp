// The default page header and footer of a profile, the two operations that restore them, and the backup of a
// text they replace.
#include "settings/defaultheader.h"

#include <filesystem>

#include "base/console.h"
#include "base/core.h"

namespace fs = std::filesystem;

namespace hm {

// Built once, on the first call, from its lines joined by CR LF; "@BACKGROUNDIMAGEPATH@" stays in
// it as written.
const std::string& DefaultHeaderText() {
    static const std::string text = JoinCrLf({
        "<title>Hollowmere : Call of Duty Statistics</title><style>",
        "a:hover{COLOR:red}",
        "TD.column1 {font-family:Arial;font-size: 10px;COLOR: #000000;BACKGROUND-COLOR: #525762;FONT-WEIGHT = bold}",
        "TD.other {font-family:Arial;font-size: 10px;COLOR: #E0E0E0;BACKGROUND-COLOR: #5c616c}",
        "H1 {font-family:Arial;font-size: 16px;COLOR: #FFFFFF;FONT-WEIGHT = bold;text-decoration: underline}",
        "H2 {font-family:Arial;font-size: 10px;COLOR: #FF7B05;FONT-WEIGHT = bold}",
        "H3 {font-family:Arial;font-size: 9px;COLOR: #FF7B05}",
        "TH {font-family:arial;font-size: 12px;COLOR: #00C000;BACKGROUND-COLOR: #454951;text-decoration: underline}",
        "A{font-family:Arial;font-size: 10px;text-decoration: none;COLOR: #FFFFFF}",
        "a.head{font-family:Arial;font-size: 12px;COLOR: #00C000;BACKGROUND-COLOR: #454951}",
        "BODY {SCROLLBAR-TRACK-COLOR: #31343d; SCROLLBAR-BASE-COLOR: #3a3e41}",
        "</style> <body bgcolor=#525762 background='@BACKGROUNDIMAGEPATH@'>",
    });
    return text;
}

const std::string& DefaultFooterText() {
    // The default footer is one CR LF, which WritePageTextFile writes as two.
    static const std::string text = "\r\n";
    return text;
}

void ReportWriteFailure(App& app, const std::string& file) { ReportLine(app, "Could not write " + file); }

// Adds a CR LF after the text and writes the file atomically with FileAccess::User; a failure
// gives a "Could not write" line and false.
bool WritePageTextFile(App& app, const std::string& file, const std::string& text) {
    if (WriteFileAtomic(file, text + "\r\n", FileAccess::User)) return true;
    ReportWriteFailure(app, file);
    return false;
}

// Takes the first free name of file.bak1 to file.bak9999: with .bak1 and .bak2 present the text
// goes to .bak3.
bool KeepPageTextBackup(App& app, const std::string& file, const std::string& text) {
    constexpr int kMaxBackups = 9999;
    if (!file.empty()) {
        for (int n = 1; n <= kMaxBackups; ++n) {
            const std::string backup = file + ".bak" + std::to_string(n);
            std::error_code ec;
            // symlink_status makes a link, even one pointing nowhere, count as taken, so no write
            // goes through it.
            if (fs::exists(fs::symlink_status(backup, ec))) continue;
            // A failed write ends the search rather than trying the next number.
            if (!WriteFileAtomic(backup, text + "\r\n", FileAccess::User)) break;   // as the header itself
            WriteConsole(app, "The replaced text is kept in " + backup);
            return true;
        }
    }
    // Reached for an empty file name, a failed write or all numbers taken.
    ReportWriteFailure(app, file + ".bak");
    return false;
}

void WriteDefaultHeader(App& app) {
    // The editor takes the default first and the file is written from the editor's text, so both
    // hold the same; a failed write leaves the editor on the default.
    app.frmMain.HTML_Header.setText(DefaultHeaderText());
    WritePageTextFile(app, app.HeaderFile, app.frmMain.HTML_Header.text);
}

void WriteDefaultFooter(App& app) {
    app.frmMain.HTML_Footer.setText(DefaultFooterText());
    WritePageTextFile(app, app.FooterFile, app.frmMain.HTML_Footer.text);
}

} // namespace hm
