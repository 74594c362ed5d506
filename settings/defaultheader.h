// The default page header and footer of a profile, and the two operations that restore them.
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

// Writes a header or footer text followed by CR LF to a file, replacing it; a failure is reported.
bool WritePageTextFile(App& app, const std::string& file, const std::string& text);
// Reports a settings file that could not be written: a console and a warnings line "Could not write <file>".
void ReportWriteFailure(App& app, const std::string& file);

} // namespace hm
