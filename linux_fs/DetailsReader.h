#pragma once

// The sizes and dates that some listing forms show, read for a block of the pane's nodes at a
// time when the listing is saved, never during the walk. Each item is asked with statx, not
// following a link (a link's own size and date), relative to its folder, which each reader opens
// once for the items of it in the block.
//
// The reads run on threads of their own, many at once where a folder is on a share; the caller
// waits with its poll (which may throw to stop the save). A read that does not come back holds
// its own thread only: once every read still out has been waited for a while with nothing done,
// its items are given as pending, and so is every later item in a folder where a read stuck, so
// a mount that never answers never holds a save. Threads are detached and own what they use.

#include "ListingForms.h"

#include <chrono>
#include <functional>
#include <memory>
#include <span>

namespace ravelmark {

class DetailsReader {
public:
    static constexpr int kReaders = 4;
    static constexpr int kMostReaders = 64;
    // How long the reads still out may go without any coming back before they count as stuck.
    static constexpr std::chrono::milliseconds kPatience{1000};
    static constexpr std::chrono::milliseconds kPollInterval{25};

    explicit DetailsReader(std::function<void()> poll = {});
    ~DetailsReader();
    DetailsReader(const DetailsReader&) = delete;
    DetailsReader& operator=(const DetailsReader&) = delete;

    // A DetailsSource: fills `out[i]` with the details of `nodes[i]` of `tree`, a pane whose
    // items are real folders and files.
    void Read(const FolderTree& tree, std::span<const NodeId> nodes, std::span<ItemDetails> out);

    // What the readers share; they co-own it (DetailsReader.cpp).
    struct Shared;

private:
    std::function<void()> poll_;
    std::shared_ptr<Shared> shared_;
};

// Sets the listing's date: SOURCE_DATE_EPOCH when it holds a number of seconds (for listings
// made again byte for byte), else now; with the local time's offset at that date.
void StampListingDate(ListingContext& context);

} // namespace ravelmark
