/*
 * Turns the benchmark's arguments into an Options value, starting from the defaults in its
 * initialisers and overwriting what the command line names. ParseOptions walks the arguments with
 * getopt_long and hands the numeric ones to small parsers that check both the text and its range.
 * A refused value does not come back to the caller, because the parsers end the program through
 * UsageError. What is left after the options is taken as folders to measure.
 */
#include "BenchOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <sstream>

namespace ravelmark::bench {

namespace {

// Goes to stdout for --help and to stderr after an error. The defaults quoted in it are typed by
// hand, so a change to an initialiser in Options has to be repeated here.
constexpr const char* kUsage =
    "Usage: ravelmark_bench [OPTION]... [DIR]...\n"
    "Time Ravelmark's main job (a folder dragged onto the list pane, then saved) against tree,\n"
    "find and fd listing the same trees to the same depth, and print the medians.\n"
    "\n"
    "Trees (naming any of these measures only the trees named; DIRs are measured too):\n"
    "      --sizes=N,...       generated trees of N entries (default 10000,200000,1000000)\n"
    "      --folders=N,...     trees of N folders of one file each, ten to a folder\n"
    "                          (default 100000)\n"
    "      --wide=N,...        one folder of N folders of one file each (default 100000)\n"
    "      --ladder=DEPTH      the link ladder (41 folders, each with two links to the next)\n"
    "                          listed to DEPTH with links followed (default 16; 0: none)\n"
    "      --share=N           the generated tree of N entries on the latency share, a FUSE\n"
    "                          mount that answers each request after a delay (default 10000;\n"
    "                          0: none)\n"
    "      --share-delay=MS    the share's delay per request (default 1)\n"
    "      --share-cache=MS    how long the kernel keeps the share's names and attributes\n"
    "                          (default 1000, as a CIFS mount does; 0: never)\n"
    "      --page=N,...        the web page of a pane of N nodes made in memory (none by\n"
    "                          default): its size, then opened in headless Chromium, the\n"
    "                          time until its first two levels show and until a search answers\n"
    "      --forms=N,...       the generated tree of N entries saved in the listing's every\n"
    "                          form and copied with \"Copy List\", offscreen (none by default):\n"
    "                          each save's time and peak memory growth, against the plain\n"
    "                          listing's save and tree -s -D\n"
    "\n"
    "Runs:\n"
    "      --depth=D           Ravelmark's \"Max Depth:\" (default 12); the peers list D-1\n"
    "                          levels below the top\n"
    "      --runs=N            rounds measured after a warm-up round (default 5)\n"
    "      --seed=N            the generated trees' seed (default 1)\n"
    "      --workdir=DIR       where the trees are kept and each run has a folder of its own\n"
    "                          (default /tmp/ravelmark-bench)\n"
    "      --display=:N        the X server's display (default: the first free one)\n"
    "      --commands-only     only the commands: tree, find, fd and ravelmark-list, without\n"
    "                          the window and without an X server\n"
    "  -h, --help              show this help and exit\n";

[[noreturn]] void UsageError(const std::string& why) {
    std::fprintf(stderr, "ravelmark_bench: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

// Reads a decimal number that must fill the whole text. For "12x" strtoull stops at the x, so *end
// is not the terminating null and the text is refused.
std::uint64_t Number(const char* option, const std::string& text, std::uint64_t least) {
    char* end = nullptr;
    // strtoull reports overflow through errno and leaves it alone on success, so an old value has
    // to be cleared first.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // An empty text needs its own test, as end then points at the terminating null just as after a
    // good number. The minus sign is tested because strtoull accepts it and returns the negated
    // value as a huge unsigned one.
    if (text.empty() || text.front() == '-' || *end != '\0' || errno != 0 || value < least)
        UsageError(std::string(option) + ": not a whole number of at least " +
                   std::to_string(least) + ": '" + text + "'");
    return value;
}

// Splits at commas and skips empty items: "10,,20" gives 10 and 20, and an empty text gives an
// empty list. A zero in the list is refused.
std::vector<std::uint64_t> NumberList(const char* option, const std::string& text) {
    std::vector<std::uint64_t> numbers;
    std::istringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        if (!item.empty())
            numbers.push_back(Number(option, item, 1));
    return numbers;
}

double Milliseconds(const char* option, const std::string& text, double most) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Written as a negated range test so that NaN, which strtod can read from text and which fails
    // both comparisons, is refused as well.
    if (text.empty() || *end != '\0' || !(value >= 0 && value <= most))
        UsageError(std::string(option) + ": not a number of milliseconds from 0 to " +
                   std::to_string(static_cast<long>(most)) + ": '" + text + "'");
    return value;
}

// least must not be negative, since it is converted to unsigned for Number. The ceiling keeps the
// cast to int from losing anything: 1000000 passes, 1000001 ends the program.
int Int(const char* option, const std::string& text, int least) {
    const std::uint64_t value = Number(option, text, static_cast<std::uint64_t>(least));
    if (value > 1000000)
        UsageError(std::string(option) + ": too large: " + text);
    return static_cast<int>(value);
}

} // namespace

Options ParseOptions(int argc, char** argv) {
    // The codes start at 256, above the value of a character, so none can be mistaken for 'h', ':'
    // or the '?' that getopt_long returns for an unknown option.
    enum : int { kSizes = 256, kFolders, kWide, kLadder, kShare, kShareDelay, kShareCache, kPage,
                 kForms, kSeed, kDepth, kRuns, kWorkdir, kDisplay, kCommandsOnly };
    static const option kOptions[] = {
        {"sizes", required_argument, nullptr, kSizes},
        {"folders", required_argument, nullptr, kFolders},
        {"wide", required_argument, nullptr, kWide},
        {"ladder", required_argument, nullptr, kLadder},
        {"share", required_argument, nullptr, kShare},
        {"share-delay", required_argument, nullptr, kShareDelay},
        {"share-cache", required_argument, nullptr, kShareCache},
        {"page", required_argument, nullptr, kPage},
        {"forms", required_argument, nullptr, kForms},
        {"seed", required_argument, nullptr, kSeed},
        {"depth", required_argument, nullptr, kDepth},
        {"runs", required_argument, nullptr, kRuns},
        {"workdir", required_argument, nullptr, kWorkdir},
        {"display", required_argument, nullptr, kDisplay},
        {"commands-only", no_argument, nullptr, kCommandsOnly},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0}};
    Options o;
    bool treesNamed = false;
    // The first tree named drops the default trees.
    auto name = [&] {
        // With --sizes=500 --wide=50 the second option finds treesNamed set, so the 500 stays.
        // pages and forms need no clearing because they start empty. A case must call this before
        // it stores its own value, or that value could be wiped.
        if (treesNamed)
            return;
        treesNamed = true;
        o.sizes.clear();
        o.folders.clear();
        o.wide.clear();
        o.ladderDepth = 0;
        o.share = 0;
    };
    opterr = 0; // the usage below says it
    // The leading colon in ":h" makes getopt_long return ':' for a missing value instead of '?',
    // so the two errors get messages of their own.
    for (int c; (c = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
        const std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
        case kSizes:
            name();
            o.sizes = NumberList("--sizes", value);
            break;
        case kFolders:
            name();
            o.folders = NumberList("--folders", value);
            break;
        case kWide:
            name();
            o.wide = NumberList("--wide", value);
            break;
        case kLadder:
            name();
            // "--ladder=" with nothing after it means none, the same as 0; --share below does
            // likewise.
            o.ladderDepth = value.empty() ? 0 : Int("--ladder", value, 0);
            break;
        case kShare:
            name();
            o.share = value.empty() ? 0 : Number("--share", value, 0);
            break;
        case kShareDelay:
            o.shareDelayMs = Milliseconds("--share-delay", value, 1000);
            break;
        case kShareCache:
            o.shareCacheMs = Milliseconds("--share-cache", value, 3600000);
            break;
        case kPage:
            name();
            o.pages = NumberList("--page", value);
            break;
        case kForms:
            name();
            o.forms = NumberList("--forms", value);
            break;
        case kSeed:
            o.seed = Number("--seed", value, 0);
            break;
        case kDepth:
            o.depth = Int("--depth", value, 1);
            break;
        case kRuns:
            o.runs = Int("--runs", value, 1);
            break;
        case kWorkdir:
            if (value.empty())
                UsageError("--workdir: an empty path");
            o.workdir = value;
            break;
        case kDisplay:
            o.display = value;
            break;
        case kCommandsOnly:
            o.commandsOnly = true;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            std::exit(0);
        case ':':
            UsageError(std::string("option needs a value: ") + argv[optind - 1]);
        default:
            UsageError(std::string("unknown option: ") + argv[optind - 1]);
        }
    }
    // getopt_long normally moves other arguments behind the options, so folders may stand between
    // options and still run from optind to the end here. They do not go through name, so a folder
    // given alone is added to the default trees.
    for (int i = optind; i < argc; ++i)
        o.dirs.emplace_back(argv[i]);
    return o;
}

} // namespace ravelmark::bench
