#include "ListingForms.h"

#include "FormWriters.h"

#include <algorithm>
#include <array>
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

void WriteForm(const FolderTree& tree, ListingForm form, const ListingContext& context,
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
        if (!root) {
            ++(node.folder ? totals.folders : totals.files);
            if (node.details != nullptr && node.details->state == DetailsState::kKnown)
                totals.bytes += node.details->size;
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
}

} // namespace ravelmark
