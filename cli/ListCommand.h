#pragma once

// The listing a drop on the list pane makes, from the command line: the same walk over the
// Linux namespace, then one of the listing's forms to standard output or, through the window's
// safe save, to a file.

#include "ListOptions.h"

#include <stdexcept>

namespace ravelmark::cli {

// Exit statuses besides 128 + the signal that stopped the listing.
inline constexpr int kExitListed = 0;
inline constexpr int kExitFailed = 1; // FOLDER, a folder below it, or the output
inline constexpr int kExitUsage = 2;

// Standard output was closed by its reader (`| head`): the program ends as a write to it
// would have ended it, without a message.
class ClosedOutput : public std::runtime_error {
public:
    ClosedOutput() : std::runtime_error("standard output closed") {}
};

// Lists as `options` say and returns the exit status; throws ClosedOutput.
[[nodiscard]] int RunList(const ListOptions& options);

} // namespace ravelmark::cli
