#include "ListingForms.h"

#include "FormWriters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace ravelmark {

namespace {

const FormWriter& WriterOf(ListingForm form) {
    switch (form) {
    case ListingForm::kText:
        break;
    case ListingForm::kTreeLines:
        return TreeLinesWriter();
    case ListingForm::kMarkdown:
        return MarkdownWriter();
    case ListingForm::kWebPage:
        return WebPageWriter();
    case ListingForm::kCsv:
        return CsvWriter();
    case ListingForm::kJson:
        return JsonWriter();
    }
    return TextWriter();
}

// The nodes in pre-order with their details, a block at a time.
class Nodes {
public:
    Nodes(const FolderTree& tree, const DetailsSource* details) : tree_(tree), details_(details) {
        if (details_ != nullptr) {
            ids_.reserve(kDetailsBlock);
            block_.resize(kDetailsBlock);
        }
        next_ = tree.TopNode();
    }

    // The next node and its details (null without a source); false at the end.
    bool Next(NodeId& id, const ItemDetails*& details) {
        if (details_ == nullptr) {
            if (next_ == kNoNode)
                return false;
            id = next_;
            details = nullptr;
            next_ = tree_.NextInPreOrder(next_);
            return true;
        }
        if (at_ == ids_.size()) {
            ids_.clear();
            for (; next_ != kNoNode && ids_.size() < kDetailsBlock;
                 next_ = tree_.NextInPreOrder(next_))
                ids_.push_back(next_);
            if (ids_.empty())
                return false;
            std::fill(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(ids_.size()),
                      ItemDetails());
            (*details_)(tree_, ids_, std::span<ItemDetails>(block_.data(), ids_.size()));
            at_ = 0;
        }
        id = ids_[at_];
        details = &block_[at_];
        ++at_;
        return true;
    }

private:
    const FolderTree& tree_;
    const DetailsSource* details_;
    std::vector<NodeId> ids_;
    std::vector<ItemDetails> block_;
    std::size_t at_ = 0;
    NodeId next_ = kNoNode;
};

// Decides, node by node in pre-order, whose size counts in the totals, as du counts: each file
// once however many names it has (by device and inode), and a folder's contents once however
// many followed links reach it. Only folders and files with several names are remembered.
class OnceCounter {
public:
    bool Counts(std::uint32_t level, const ItemDetails* details) {
        if (repeatLevel_ != kNone && level > repeatLevel_)
            return false; // below a folder already counted
        repeatLevel_ = kNone;
        if (details == nullptr || details->state != DetailsState::kKnown ||
            (details->device == 0 && details->inode == 0))
            return true;
        const bool folder = details->kind == ItemKind::kFolder;
        if (!folder && details->links < 2)
            return true;
        if (seen_.insert(Identity{details->device, details->inode}).second)
            return true;
        if (!folder)
            return false;
        // Reached again: what is below it was counted where it was reached first. The folder's
        // own entry (a followed link's own size) still counts.
        repeatLevel_ = level;
        return true;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Identity {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const Identity&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Identity& id) const noexcept {
            return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };
    std::unordered_set<Identity, Hash> seen_;
    std::uint32_t repeatLevel_ = kNone;
};

// A folder whose nodes below are being written: what its `leave` call gets.
struct Open {
    ListedNode node;
    std::size_t pathSize; // of the path up to and including its own name
    std::string text; // its own copies, which the node's views are pointed at when it is left
    std::string bytes;
};

void Leave(const FormWriter& writer, FormState& state, std::vector<Open>& open,
           std::string& path) {
    Open& folder = open.back();
    path.resize(folder.pathSize);
    folder.node.text = folder.text;
    folder.node.bytes = folder.bytes;
    writer.leave(state, folder.node);
    open.pop_back();
}

// The path of the folder `up` levels above the node at `level`: a folder on the listing's own
// path by the names shown for it below the root, one above the root by the root's path cut short.
void AppendFolderAbove(std::string& out, const ListingContext& context,
                       const std::vector<Open>& open, const std::string& path, std::uint32_t level,
                       std::uint32_t up) {
    std::string_view root = context.rootPath;
    if (up > level) {
        for (std::uint32_t cut = up - level; cut > 0 && root.size() > 1; --cut) {
            root.remove_suffix(1); // a trailing "/"
            root = root.substr(0, root.rfind('/') + 1);
            while (root.size() > 1 && root.back() == '/')
                root.remove_suffix(1);
        }
        out.append(root.empty() ? std::string_view("/") : root);
        return;
    }
    out.append(root);
    const std::uint32_t at = level - up; // the folder's level; it is open
    const std::string_view below =
        std::string_view(path).substr(0, at < open.size() ? open[at].pathSize : 0);
    if (!below.empty()) {
        if (out.empty() || out.back() != '/')
            out.push_back('/');
        out.append(below);
    }
}

// Why the folder `id` shows nothing although it may hold items, in `out`; empty when it was read
// (it may be empty) or is no folder. `counts`: it could not be read (the depth is the user's
// choice, and does not count).
void UnreadReason(const FolderTree& tree, NodeId id, const ListingContext& context,
                  const std::vector<Open>& open, const std::string& path, std::string& out,
                  bool& counts) {
    out.clear();
    counts = true;
    switch (tree.ReadState(id)) {
    case FolderRead::kRead:
        // A folder that holds items and was neither opened nor kept closed: the walk stopped
        // before it.
        if (tree.ChildCount(id) == 0 && tree.Expandable(id) && !tree.Expanded(id))
            out = kUnreadStopped;
        return;
    case FolderRead::kNotOpened:
        out = kUnreadBelowDepth;
        counts = false;
        return;
    case FolderRead::kError:
        // The system's own words, in English whatever the locale: the window and the command
        // write the same bytes.
        if (const char* text = ::strerrordesc_np(tree.ReadDetail(id)); text != nullptr)
            out = text;
        else
            out = "error " + std::to_string(tree.ReadDetail(id));
        return;
    case FolderRead::kVanished:
        out = kUnreadVanished;
        return;
    case FolderRead::kNoAnswer:
        out = kUnreadNoAnswer;
        return;
    case FolderRead::kLeadsBack:
        out = kUnreadLeadsBack;
        AppendFolderAbove(out, context, open, path, tree.Level(id), tree.ReadDetail(id));
        return;
    }
}

} // namespace

const FormInfo& InfoOf(ListingForm form) noexcept {
    return WriterOf(form).info;
}

std::string_view StateText(DetailsState state) noexcept {
    switch (state) {
    case DetailsState::kKnown:
        return "";
    case DetailsState::kVanished:
        return "vanished";
    case DetailsState::kUnreadable:
        return "unreadable";
    case DetailsState::kPending:
        return "no answer";
    }
    return "";
}

ListingTotals WriteForm(const FolderTree& tree, ListingForm form, const ListingContext& context,
                        const DetailsSource& details, const FormSink& sink) {
    const FormWriter& writer = WriterOf(form);
    std::unique_ptr<FormState> state = writer.start();
    state->context = &context;
    state->sink = &sink;

    const bool withDetails = writer.info.needsDetails;
    const DetailsSource* source = withDetails && details ? &details : nullptr;
    const ItemDetails unknown; // pending, for a form with details but no source
    Nodes nodes(tree, source);
    ListingTotals totals;
    std::string path;
    std::vector<Open> open;
    NodeId id = kNoNode;
    const ItemDetails* itemDetails = nullptr;
    std::string unread;
    OnceCounter once;
    // The first block's details are asked before anything is written, so that a source that
    // throws there (the user's Stop while the first sizes are read) leaves the sink untouched.
    bool more = nodes.Next(id, itemDetails);
    writer.begin(*state);
    for (; more; more = nodes.Next(id, itemDetails)) {
        const std::uint32_t level = tree.Level(id);
        // Leave the folders that this node is not below.
        while (!open.empty() && open.back().node.level >= level)
            Leave(writer, *state, open, path);
        if (!open.empty())
            path.resize(open.back().pathSize);

        ListedNode node;
        node.id = id;
        node.level = level;
        node.text = tree.Text(id);
        const bool root = id == tree.TopNode();
        node.bytes = root ? std::string_view(context.rootPath) : tree.Item(id).RelativeId();
        if (!root) {
            if (!path.empty())
                path.push_back('/');
            path.append(node.text);
        }
        node.path = path;
        node.folder = tree.Item(id).HasFolder();
        node.last = root || tree.NextSibling(id) == kNoNode;
        node.childCount = tree.ChildCount(id);
        node.details = withDetails ? (itemDetails != nullptr ? itemDetails : &unknown) : nullptr;
        if (node.folder && node.childCount == 0) {
            bool counts = false;
            UnreadReason(tree, id, context, open, path, unread, counts);
            node.unread = unread;
            if (!unread.empty() && counts)
                ++totals.unread;
        }
        node.counted = once.Counts(level, node.details);
        if (!root) {
            ++(node.folder ? totals.folders : totals.files);
            if (node.details != nullptr && node.details->state == DetailsState::kKnown)
                totals.bytes += node.counted ? node.details->size : 0;
            else if (node.details != nullptr)
                ++totals.unknown;
        }
        writer.item(*state, node);
        if (node.childCount > 0) {
            Open& folder = open.emplace_back(Open{node, path.size(), std::string(node.text),
                                                  std::string(node.bytes)});
            // Its path is not given when it is left, nor its details (a block moves on).
            folder.node.path = {};
            folder.node.details = nullptr;
        }
    }
    while (!open.empty())
        Leave(writer, *state, open, path);
    writer.end(*state, totals);
    return totals;
}

} // namespace ravelmark
