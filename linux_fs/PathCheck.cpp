#include "PathCheck.h"

#include "LinuxNamespace.h"
#include "ReaderThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

namespace ravelmark {

bool IsDirectoryPathAwaited(std::string_view path, const std::function<void()>& poll) {
    // The job owns the path and the answer: once abandoned it may outlive this call.
    auto directory = std::make_shared<bool>(false);
    ReaderThread thread;
    thread.Run([directory, owned = std::string(path)](
                   std::span<std::byte>) { *directory = IsDirectoryPath(owned); },
               poll);
    return *directory;
}

namespace {

int FolderError(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    errno = 0;
    const int error = ::readdir(dir) == nullptr ? errno : 0;
    ::closedir(dir);
    return error;
}

} // namespace

int FolderErrors::Of(std::string_view path, const std::function<void()>& poll) {
    // The job owns the path and the answer: once abandoned it may outlive this call.
    auto error = std::make_shared<int>(0);
    thread_.Run(
        [error, owned = std::string(path)](std::span<std::byte>) { *error = FolderError(owned); },
        poll);
    return *error;
}

} // namespace ravelmark
