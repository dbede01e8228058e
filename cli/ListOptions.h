#pragma once

// The command line of ravelmark-list, read with getopt_long as GNU tools read theirs:
// `--opt=value` and `--opt value`, short options bundled, `--` ending the options.

#include "ListingForms.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ravelmark::cli {

inline constexpr std::string_view kProgramName = "ravelmark-list";

struct ListOptions {
    enum class Action : std::uint8_t { kList, kHelp, kVersion };
    Action action = Action::kList;
    std::string folder;         // as given; a relative one is taken from the working directory
    std::int32_t depth = 3;     // levels listed, the folder itself the first ("Max Depth:")
    std::string filter = "*.*"; // the file-type mask, as the filter list holds it
    ListingForm form = ListingForm::kText;
    std::optional<std::string> output;
    bool all = false; // hidden items too
};

// A command line that cannot be followed: `what` names the option or operand at fault.
class UsageError : public std::runtime_error {
public:
    UsageError(std::string what, const std::string& why)
        : std::runtime_error(why), subject_(std::move(what)) {}
    [[nodiscard]] const std::string& Subject() const noexcept { return subject_; }

private:
    std::string subject_;
};

// Raises UsageError. `--help` and `--version` win over whatever else is given, as with GNU tools.
[[nodiscard]] ListOptions ParseListOptions(int argc, char** argv);

// The text --help prints, which the manual page's OPTIONS section follows option for option.
[[nodiscard]] std::string_view HelpText() noexcept;

// The form a --format value names ("text", "tree", "markdown", "html", "csv", "json").
[[nodiscard]] std::optional<ListingForm> FormNamed(std::string_view name) noexcept;

} // namespace ravelmark::cli
