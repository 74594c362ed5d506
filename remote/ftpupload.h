// The FTP publishing of the pages: every page of temp sent to the output site's folder in text mode.
#pragma once
#include <vector>

#include "remote/ftpsession.h"

namespace hm {

struct App;

// Sends each page of temp (its regular "*.html" files) to Output_Path on the output site, replacing the copy there, and
// deletes the local page once it is sent; five attempts per page. True when every page was sent. On a failure ("Fail to
// connect FTP Server", or a page refused five times) the pages not sent stay in temp. With `listed`, once every page
// is sent the folder is listed on the same connection: its files, as the server gives them (none when the listing
// failed).
bool UploadStatFiles(App& app, std::vector<FtpEntry>* listed = nullptr);

// What one listing of the output site's folder found.
enum class OutputListing {
    Listed,          // the folder's files (none when it is empty)
    FolderMissing,   // the server refused to list it for good (a 5xx reply: no such folder)
    Failed,          // the site could not be reached, did not answer, dropped the connection, or refused for now (4xx)
    Unreadable,      // the server listed it in a form not read here, and does not know MLSD (or answered that in a
                     // form not read either)
};
// Lists the folder of the pages (Output_Path) on the output site, on a connection of its own: its files with the
// sizes the listing gives. A failure is written to the console.
OutputListing ListOutputFolder(App& app, std::vector<FtpEntry>& files);

} // namespace hm
