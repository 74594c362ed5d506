// Moving a log aside: the moved names, the move that replaces nothing, and the look at who writes a file.
#include "base/logmove.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace hm {

std::string MovedLogName(const std::string& logName, int number) {
    return "." + logName.substr(0, kMaxMovedStem) + kMovedLogMark + std::to_string(number);
}

bool IsMovedLogName(const std::string& name) {
    const size_t mark = name.rfind(kMovedLogMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
    const std::string number = name.substr(mark + std::char_traits<char>::length(kMovedLogMark));
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    // A file system that renames only by replacing: a new link fails on a taken name, as the rename would.
    if (::link(from.c_str(), to.c_str()) != 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        ec.assign(errno, std::generic_category());
        (void)::unlink(to.c_str());   // the log keeps its own name
        return false;
    }
    return true;
}

FileWriters WritersOf(const std::string& path) {
    // Non-blocking: a file another program holds a lease on is not waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FileWriters::CannotTell;
    // A writer that opens the file while the lease is held breaks it with a signal to this process: one whose
    // default is to be ignored, so that it can never end the program (the lease goes at once all the same).
    FileWriters writers = FileWriters::CannotTell;
    if (::fcntl(fd, F_SETSIG, SIGURG) == 0) {
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            writers = FileWriters::Nobody;
            (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
        } else if (errno == EAGAIN) {
            writers = FileWriters::Someone;
        }
    }
    ::close(fd);
    return writers;
}

} // namespace hm
