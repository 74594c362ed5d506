// The default page header and footer of a profile, the two operations that restore them, and the backup of a
// text they replace.
#pragma once
#include <string>

namespace hm {

struct App;

// The twelve lines of the default header, each followed by CR LF.
const std::string& DefaultHeaderText();
// The default footer: one empty line (a single CR LF).
const std::string& DefaultFooterText();

// Sets HTML_Header to the default header and writes it, followed by CR LF, to the file named by app.HeaderFile.
void WriteDefaultHeader(App& app);
// Sets HTML_Footer to the default footer and writes it, followed by CR LF, to the file named by app.FooterFile.
void WriteDefaultFooter(App& app);

// Keeps a header or footer text that is about to be replaced: written as its file would hold it (followed by CR LF)
// beside `file`, under the first free name of <file>.bak1, <file>.bak2 ... (an earlier backup is never replaced),
// with a console line naming it. Returns false, reported, when it could not be written.
bool KeepPageTextBackup(App& app, const std::string& file, const std::string& text);

// Writes a header or footer text followed by CR LF to a file, replacing it; a failure is reported.
bool WritePageTextFile(App& app, const std::string& file, const std::string& text);
// Reports a settings file that could not be written: a console and a warnings line "Could not write <file>".
void ReportWriteFailure(App& app, const std::string& file);

} // namespace hm
