// The FTP publishing of the pages.
#include "remote/ftpupload.h"

#include <filesystem>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "pages/pagewriter.h"
#include "remote/ftpbrowse.h"

namespace hm {

namespace {

constexpr int kPutAttempts = 5;

// The remote name of a page: Output_Path and the name, with one "/" between them.
std::string RemotePageName(const std::string& outputPath, const std::string& name) {
    return !outputPath.empty() && EndsWith(outputPath, "/") ? outputPath + name : outputPath + "/" + name;
}

// Sends one page in up to five attempts. False after the fifth failure, reported.
bool SendPage(App& app, FtpSession& session, const std::string& local, const std::string& remote) {
    session.DeleteIfPresent(remote);   // the page may not be there yet
    for (int attempts = 0; !session.Put(local, remote);) {
        ++attempts;
        WriteConsole(app, "Fail to send file, retry : " + std::to_string(attempts));
        if (attempts == kPutAttempts) {
            const long code = session.LastError();
            WriteConsole(app, "Fail to upload file" + local + " " + std::to_string(code));
            ReportInternetError(app, code, "FtpPutFile", &session);
            return false;
        }
    }
    WriteConsole(app, "Uploaded file " + remote);
    return true;
}

// Lists the output folder on a connected session: its files (folders left out).
OutputListing ListFolderOn(FtpSession& session, const std::string& outputPath, std::vector<FtpEntry>& files) {
    files.clear();
    std::vector<FtpEntry> entries;
    if (!session.Find(RemotePageName(outputPath, "*"), entries)) {
        if (session.LastError() == kFtpNoMoreFiles) return OutputListing::Listed;
        if (session.LastError() == kFtpUnreadableListing) return OutputListing::Unreadable;
        // A lasting refusal (550: no such folder) against a passing one (4xx) or no answer.
        const bool refused = session.LastError() == kFtpServerError && session.LastReplyCode() >= 500;
        return refused ? OutputListing::FolderMissing : OutputListing::Failed;
    }
    for (FtpEntry& e : entries)
        if (!e.folder) files.push_back(std::move(e));
    return OutputListing::Listed;
}

// A session connected to the output site; false, with "Fail to connect FTP Server <code>", when it cannot be.
bool ConnectOutputSite(App& app, FtpSession& session) {
    if (session.Open() && session.Connect(OutputSite(app))) return true;
    WriteConsole(app, "Fail to connect FTP Server " + std::to_string(session.LastError()));
    return false;
}

} // namespace

OutputListing ListOutputFolder(App& app, std::vector<FtpEntry>& files) {
    files.clear();
    if (!FtpServerIsSet(app, FtpSiteRole::Pages)) return OutputListing::Failed;
    FtpSession session;
    if (!ConnectOutputSite(app, session)) return OutputListing::Failed;
    const OutputListing listing = ListFolderOn(session, app.frmMain.Output_Path.text, files);
    if (listing == OutputListing::Failed)
        WriteConsole(app, "Fail to list the FTP folder " + app.frmMain.Output_Path.text + " " +
                              std::to_string(session.LastError()));
    return listing;
}

bool UploadStatFiles(App& app, std::vector<FtpEntry>* listed) {
    if (!FtpServerIsSet(app, FtpSiteRole::Pages)) return false;
    FtpSession session;
    if (!ConnectOutputSite(app, session)) return false;
    WriteConsole(app, "Connected to FTP Server");
    WriteConsole(app, "Uploading stat files");
    const std::string temp = app.Folder("temp") + "/";
    // Only the pages: never the work file of a download, a link or anything else left in temp.
    const std::vector<std::string> names = PagesInTemp(app);
    SetBarMax(app, static_cast<long>(names.size()));
    const std::string outputPath = app.frmMain.Output_Path.text;
    for (const std::string& name : names) {
        const std::string local = temp + name;
        IncBar(app);
        if (!SendPage(app, session, local, RemotePageName(outputPath, name))) {
            Zero_Bar(app);
            return false;
        }
        std::error_code ec;
        std::filesystem::remove(local, ec);
    }
    WriteConsole(app, "Uploading stat files : OK");
    Zero_Bar(app);
    if (listed && ListFolderOn(session, outputPath, *listed) != OutputListing::Listed) listed->clear();
    return true;
}

} // namespace hm
