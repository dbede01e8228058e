#include "PathCheck.h"

#include "LinuxNamespace.h"
#include "ReaderThread.h"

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

} // namespace ravelmark
