// The folder tree's store of node names: chunks that never move, so that the views into them
// stay valid while nodes are added.

#include "FolderTree.h"

#include <cstring>

namespace ravelmark {

std::string_view FolderTree::NameStore::Add(std::string_view bytes) {
    if (bytes.empty())
        return {};
    if (bytes.size() > kChunk) {
        // A name larger than a chunk gets a chunk of its own, placed before the current one
        // so that the current chunk keeps filling.
        auto big = std::make_unique<char[]>(bytes.size());
        std::memcpy(big.get(), bytes.data(), bytes.size());
        std::string_view view(big.get(), bytes.size());
        chunks_.insert(chunks_.empty() ? chunks_.end() : chunks_.end() - 1, std::move(big));
        return view;
    }
    if (kChunk - used_ < bytes.size()) {
        chunks_.push_back(std::make_unique<char[]>(kChunk));
        used_ = 0;
    }
    char* at = chunks_.back().get() + used_;
    std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {at, bytes.size()};
}

std::string_view FolderTree::NameStore::Extend(std::string_view last, std::string_view more) {
    if (!chunks_.empty() && last.data() + last.size() == chunks_.back().get() + used_ &&
        kChunk - used_ >= more.size()) {
        char* at = chunks_.back().get() + used_;
        if (!more.empty())
            std::memcpy(at, more.data(), more.size());
        used_ += more.size();
        return last;
    }
    std::string both;
    both.reserve(last.size() + more.size());
    both.append(last).append(more);
    return Add(both).substr(0, last.size());
}

void FolderTree::NameStore::Clear() noexcept {
    chunks_.clear();
    used_ = kChunk;
}

} // namespace ravelmark
