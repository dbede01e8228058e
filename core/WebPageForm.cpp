// The listing as one self-contained web page: the fixed frame and style, then the listing as
// data in <script type="application/json"> elements, then the script that draws it. The nodes
// are written in blocks of a bounded size, each its own element, as they come: the page is never
// held whole. What a block holds is told in WebPageScript.cpp. Folder totals are added up by the
// page's script, which has every node at hand.

#include "FormWriters.h"
#include "WebPageAssets.h"
#include "WebPageData.h"

#include <algorithm>
#include <charconv>

namespace ravelmark {

namespace {

// A block is written once it holds this many bytes or nodes.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::uint32_t kBlockNodes = 8192;
// A script's numbers hold whole numbers exactly up to 2^53; a larger size goes as a string.
constexpr std::uint64_t kExactInScript = std::uint64_t{1} << 53;

// The flags of a node: its kind (three bits: a folder 0, else ItemKind's value), the state of its
// details (two bits), and whether its size is left out of the totals.
constexpr unsigned kFlagFolder = 0;
constexpr unsigned kFlagStateShift = 3;
constexpr unsigned kFlagNotCounted = 1u << 5;
static_assert(static_cast<unsigned>(ItemKind::kBlockDevice) < 8, "three bits hold a kind");
static_assert(static_cast<unsigned>(DetailsState::kPending) < 4, "two bits hold a state");

template <typename Number> void AppendNumber(std::string& out, Number value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Seconds since 1970 of the wall-clock time at `seconds`, `offset` seconds east of UTC, held
// within what a script's dates reach (about 270,000 years either way; a page shows no date
// beyond), so that sums and differences of two stay far from overflowing.
std::int64_t LocalSeconds(std::int64_t seconds, std::int32_t offset) {
    constexpr std::int64_t kReach = 10'000'000'000'000;
    return std::clamp<std::int64_t>(seconds, -kReach, kReach) + offset;
}

struct WebPageState final : FormState {
    std::int64_t listedLocal = 0;
    // The block being filled: four numbers a node, the names one a line, the links' targets.
    std::string numbers;
    std::string names;
    std::string targets;
    std::string unread; // [index in the block, why] for each folder not read
    std::uint32_t nodes = 0;
    std::string block; // reused to write a block out

    void WriteBlock() {
        if (nodes == 0)
            return;
        block.assign("<script type=\"application/json\" class=\"rm-nodes\">[[");
        block.append(numbers).append("],\"").append(names).append("\",[");
        block.append(targets).append("],[").append(unread).append("]]</script>\n");
        Write(block);
        numbers.clear();
        names.clear();
        targets.clear();
        unread.clear();
        nodes = 0;
    }
};

// Adds [node, "text"] to a block's list of the few nodes that carry such a text.
void AppendNodeText(std::string& list, std::uint32_t node, std::string_view text) {
    if (!list.empty())
        list.push_back(',');
    list.push_back('[');
    AppendNumber(list, node);
    list.push_back(',');
    AppendPageTextString(list, text);
    list.push_back(']');
}

std::unique_ptr<FormState> Start() {
    return std::make_unique<WebPageState>();
}

void Begin(FormState& base) {
    auto& state = static_cast<WebPageState&>(base);
    const ListingContext& context = *state.context;
    state.listedLocal = LocalSeconds(context.listedAt, context.listedAtOffset);
    std::string out(WebPageTop());
    out.append("<script type=\"application/json\" id=\"rm-head\">{\"root\":");
    AppendPageTextString(out, context.rootPath);
    out.append(",\"depth\":");
    AppendNumber(out, context.depth);
    out.append(",\"filter\":");
    AppendPageTextString(out, context.filter);
    out.append(",\"listedAt\":");
    AppendNumber(out, state.listedLocal);
    out.append(",\"offset\":");
    AppendNumber(out, context.listedAtOffset);
    out.append(",\"states\":[");
    for (const DetailsState detailsState : {DetailsState::kKnown, DetailsState::kVanished,
                                            DetailsState::kUnreadable, DetailsState::kPending}) {
        if (detailsState != DetailsState::kKnown)
            out.push_back(',');
        AppendPageTextString(out, StateText(detailsState));
    }
    out.append("]}</script>\n");
    state.Write(out);
}

void Item(FormState& base, const ListedNode& node) {
    auto& state = static_cast<WebPageState&>(base);
    static const ItemDetails kUnknown;
    const ItemDetails& details = node.details != nullptr ? *node.details : kUnknown;
    const bool known = details.state == DetailsState::kKnown;

    std::string& out = state.numbers;
    if (state.nodes > 0) {
        out.push_back(',');
        state.names.append("\\n");
    }
    AppendNumber(out, node.level);
    out.push_back(',');
    if (!known) {
        out.append("0,0");
    } else {
        if (details.size < kExactInScript) {
            AppendNumber(out, details.size);
        } else {
            out.push_back('"');
            AppendNumber(out, details.size);
            out.push_back('"');
        }
        // The age at the listing's time rather than the date: a smaller number, which the
        // page's script holds without a heap allocation for most items.
        out.push_back(',');
        AppendNumber(out, state.listedLocal - LocalSeconds(details.modified, details.utcOffset));
    }
    const ItemKind shownKind =
        known && details.kind != ItemKind::kFolder ? details.kind : ItemKind::kFile;
    const unsigned kind = node.folder ? kFlagFolder : static_cast<unsigned>(shownKind);
    out.push_back(',');
    AppendNumber(out, kind | (static_cast<unsigned>(details.state) << kFlagStateShift) |
                          (node.counted ? 0u : kFlagNotCounted));
    // The names are split at line breaks: a name has none, its control bytes being "?".
    AppendPageText(state.names, node.text);
    if (known && !details.target.empty())
        AppendNodeText(state.targets, state.nodes, details.target);
    if (!node.unread.empty())
        AppendNodeText(state.unread, state.nodes, node.unread);
    ++state.nodes;
    if (state.nodes == kBlockNodes ||
        state.numbers.size() + state.names.size() + state.targets.size() + state.unread.size() >=
            kBlockBytes)
        state.WriteBlock();
}

void Leave(FormState&, const ListedNode&) {}

void End(FormState& base, const ListingTotals& totals) {
    auto& state = static_cast<WebPageState&>(base);
    state.WriteBlock();
    std::string out("<script type=\"application/json\" id=\"rm-totals\">{\"folders\":");
    AppendNumber(out, totals.folders);
    out.append(",\"files\":");
    AppendNumber(out, totals.files);
    // As a string: the sum may pass what a script's number holds exactly.
    out.append(",\"bytes\":\"");
    AppendNumber(out, totals.bytes);
    out.append("\",\"unknown\":");
    AppendNumber(out, totals.unknown);
    out.append(",\"unread\":");
    AppendNumber(out, totals.unread);
    out.append("}</script>\n<script>");
    out.append(WebPageTreeScript());
    out.append(WebPageNamesScript());
    out.append(WebPageSearchScript());
    out.append("</script>\n</body>\n</html>\n");
    state.Write(out);
}

} // namespace

const FormWriter& WebPageWriter() {
    static const FormWriter writer{
        {"Web page (*.html)", "html", true}, Start, Begin, Item, Leave, End};
    return writer;
}

} // namespace ravelmark
