// The filter-text splitter and the item test against readings of their rules written apart from
// them: the text cut at every "|" and paired, and the extension found from the end.

#include "FileFilter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ravelmark::FilterEntry;

std::vector<FilterEntry> ExpectedSplit(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '|')
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    // Pieces pair up as description and mask; a lone last piece is a description without a
    // mask and gives nothing.
    std::vector<FilterEntry> entries;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
        entries.push_back({pieces[i], pieces[i + 1]});
    return entries;
}

bool ExpectedPasses(std::string_view name, std::string_view mask) {
    std::string extension;
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == '\\' || name[i] == ':')
            break;
        if (name[i] == '.') {
            extension = name.substr(i);
            break;
        }
    }
    if (extension.empty() || mask == "*.*")
        return true;
    const std::string piece = "*" + extension;
    for (std::size_t at = 0; at + piece.size() <= mask.size(); ++at) {
        if (mask.compare(at, piece.size(), piece) == 0)
            return true;
    }
    return false;
}

} // namespace

// The input is a filter text; its entries' masks are tried on names cut from the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<FilterEntry> entries = ravelmark::SplitFilterText(text);
    if (entries != ExpectedSplit(text))
        std::abort();

    std::vector<std::string_view> names;
    // A few of each: every pair is tried, and the point is odd bytes, not many pairs.
    constexpr std::size_t kTried = 16;
    for (std::size_t start = 0; start <= text.size() && names.size() < kTried;) {
        const std::size_t end = std::min(text.find('|', start), text.size());
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string_view> masks{"*.*", ""};
    for (std::size_t i = 0; i < entries.size() && i < kTried; ++i)
        masks.push_back(entries[i].mask);
    for (std::string_view name : names) {
        for (std::string_view mask : masks) {
            if (ravelmark::PassesMask(name, mask) != ExpectedPasses(name, mask))
                std::abort();
        }
    }
    return 0;
}
