// The FTP publishing of the pages: every page of temp sent to the output site's folder in text mode.
#pragma once

namespace hm {

struct App;

// Sends each page of temp (its regular "*.html" files) to Output_Path on the output site, replacing the copy there, and
// deletes the local page once it is sent; five attempts per page. True when every page was sent. On a failure ("Fail to
// connect FTP Server", or a page refused five times) the pages not sent stay in temp.
bool UploadStatFiles(App& app);

} // namespace hm
