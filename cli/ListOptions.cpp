/*
 * Turns argv into a ListOptions or throws one UsageError. A getopt_long loop fills the options
 * while the first mistake is only kept, so reading goes on to the end of the options. Then the
 * outcomes are taken in order: help, version, the kept mistake, and last the check for exactly one
 * operand.
 */
#include "ListOptions.h"

#include "Exceptions.h"
#include "IntegerText.h"

#include <getopt.h>

#include <array>
#include <utility>

namespace ravelmark::cli {

namespace {

struct NamedForm {
    std::string_view name;
    ListingForm form;
};
// In the order the window's save dialog offers them.
constexpr std::array<NamedForm, kListingFormCount> kForms{{
    {"text", ListingForm::kText},
    {"tree", ListingForm::kTreeLines},
    {"markdown", ListingForm::kMarkdown},
    {"html", ListingForm::kWebPage},
    {"csv", ListingForm::kCsv},
    {"json", ListingForm::kJson},
}};

// Long options without a short one.
constexpr int kVersionOption = 256;

// The defaults named here repeat the member initializers of ListOptions, and the statuses repeat
// ListCommand.h and 128 plus the signal (128 + 2 = 130, 128 + 15 = 143), so they have to change
// together.
constexpr std::string_view kHelp =
    "Usage: ravelmark-list [OPTION]... FOLDER\n"
    "List FOLDER as Ravelmark's list pane shows it after FOLDER was dropped on it:\n"
    "folders first, names in the order of your language, hidden items left out,\n"
    "down to a depth and restricted to a kind of file.\n"
    "\n"
    "  -L, --depth=N       list N levels, FOLDER itself the first (default 3)\n"
    "  -P, --filter=MASKS  keep only files with an extension that MASKS names,\n"
    "                      such as '*.doc;*.txt' (default '*.*': all files)\n"
    "  -f, --format=FORM   write FORM: text (the default), tree, markdown, html,\n"
    "                      csv or json\n"
    "  -o, --output=FILE   save to FILE, which is replaced only once the listing is\n"
    "                      whole; without it, write to standard output\n"
    "  -a, --all           also list hidden items\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when listed; 1 when FOLDER or a folder below it cannot be read\n"
    "or the output cannot be written; 2 on a wrong command line; 130 after Ctrl-C\n"
    "(SIGINT); 143 after SIGTERM.\n";

// The option as the user wrote it: a long one without its "=value", a short one alone (it may
// sit inside a bundle such as -aq).
std::string OptionText(const char* arg, int shortOption) {
    std::string_view text = arg;
    // "--format=xml" gives "--format"; without a "=" find returns npos and substr keeps the whole
    // argument.
    if (text.starts_with("--"))
        return std::string(text.substr(0, text.find('=')));
    return std::string("-") + static_cast<char>(shortOption);
}

} // namespace

// The match is exact and case-sensitive: "csv" is found, "CSV" gives nullopt.
std::optional<ListingForm> FormNamed(std::string_view name) noexcept {
    for (const NamedForm& form : kForms)
        if (form.name == name)
            return form.form;
    return std::nullopt;
}

std::string_view HelpText() noexcept {
    return kHelp;
}

ListOptions ParseListOptions(int argc, char** argv) {
    // The flag pointers are null, so getopt_long returns the last column: a long option arrives as
    // its short letter, and both spellings share one case below. The row of zeros ends the table.
    static const option kLong[] = {
        {"depth", required_argument, nullptr, 'L'},
        {"filter", required_argument, nullptr, 'P'},
        {"format", required_argument, nullptr, 'f'},
        {"output", required_argument, nullptr, 'o'},
        {"all", no_argument, nullptr, 'a'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOption},
        {nullptr, 0, nullptr, 0},
    };
    ListOptions options;
    bool help = false;
    bool version = false;
    std::optional<UsageError> error; // the first one; --help still wins
    const auto fail = [&](std::string what, const std::string& why) {
        if (!error)
            error.emplace(std::move(what), why);
    };
    // getopt stays quiet: the messages are ours, in the program's one form.
    opterr = 0;
    // getopt keeps its position in globals; 1 is the first argument after the program name.
    optind = 1;
    for (;;) {
        const int before = optind;
        const int c = getopt_long(argc, argv, ":L:P:f:o:ah", kLong, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'L':
            try {
                options.depth = StrToInt(optarg);
            } catch (const EConvertError& e) {
                fail("--depth", e.Message());
            }
            break;
        case 'P':
            options.filter = optarg;
            break;
        case 'f':
            if (auto form = FormNamed(optarg))
                options.form = *form;
            else
                fail("--format", "'" + std::string(optarg) +
                                     "' is not one of text, tree, markdown, html, csv, json");
            break;
        case 'o':
            // An empty value is noted but still stored; the kept error is thrown before a listing
            // could use it.
            if (*optarg == '\0')
                fail("--output", "no file name");
            options.output = optarg;
            break;
        case 'a':
            options.all = true;
            break;
        case 'h':
            help = true;
            break;
        case kVersionOption:
            version = true;
            break;
        // The colon that leads the option string makes a missing value arrive as ':' instead of
        // '?'. optind is already past the option, so argv[optind - 1] holds it.
        case ':':
            fail(OptionText(argv[optind - 1], optopt), "needs a value");
            break;
        // In -qa, q leaves optind at 1, equal to before, so argv[1] is named; in -aq, q is the
        // last letter, optind moves to 2 and argv[optind - 1] is the same argument. An unknown
        // long option leaves optopt at 0.
        default: // '?'
            // A bundle such as -aq stays at the same place while its letters are read.
            fail(OptionText(argv[optopt != 0 && optind == before ? before : optind - 1], optopt),
                 "unknown option");
            break;
        }
    }
    // Returning here also skips the operand checks, so --help needs no FOLDER; help comes before
    // version when both are given.
    if (help) {
        options.action = ListOptions::Action::kHelp;
        return options;
    }
    if (version) {
        options.action = ListOptions::Action::kVersion;
        return options;
    }
    if (error)
        throw *error;
    if (optind >= argc)
        throw UsageError("FOLDER", "not given");
    if (optind + 1 < argc)
        throw UsageError(argv[optind + 1], "only one FOLDER is listed at a time");
    options.folder = argv[optind];
    // RunList calls front() on this string to tell an absolute path, which needs at least one
    // character.
    if (options.folder.empty())
        throw UsageError("FOLDER", "empty");
    return options;
}

} // namespace ravelmark::cli
