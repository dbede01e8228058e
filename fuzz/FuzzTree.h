#pragma once

// A fake namespace's tree made from fuzz input: the bytes are read as steps (make a folder and
// enter it, make a file, leave the folder) with the names cut from the bytes that follow.

#include "FakeNamespace.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravelmark::fuzz {

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    [[nodiscard]] bool Empty() const noexcept { return bytes_.empty(); }
    std::uint8_t Byte() {
        if (bytes_.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    std::string_view Take(std::size_t n) {
        const std::string_view out = bytes_.substr(0, n);
        bytes_.remove_prefix(out.size());
        return out;
    }
    std::string_view Rest() const noexcept { return bytes_; }

private:
    std::string_view bytes_;
};

// The namespace's display rule for a name: a control byte shows as "?".
inline std::string Shown(std::string_view name) {
    std::string out(name);
    std::replace_if(
        out.begin(), out.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return out;
}

// Reads steps until `end` (a byte that ends the tree part) or the input runs out, at most
// kMaxItems items. Returns how many items were made (their ids follow the desktop's). Names are never empty; with `plainNames` they hold no "/" (so that parsing
// paths stay unambiguous) and no control byte.
inline std::size_t MakeTree(FakeNamespace& ns, ByteReader& in, bool plainNames) {
    constexpr std::size_t kMaxItems = 400;
    constexpr std::uint8_t kEnd = 0xFF;
    std::vector<FakeNamespace::ItemId> path{FakeNamespace::kDesktop};
    std::size_t made = 0;
    while (made < kMaxItems && !in.Empty()) {
        const std::uint8_t step = in.Byte();
        if (step == kEnd)
            break;
        if (step % 4 == 3) {
            if (path.size() > 1)
                path.pop_back();
            continue;
        }
        std::string name(in.Take(1 + step / 4 % 12));
        if (plainNames) {
            for (char& c : name) {
                if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    c = '_';
            }
        }
        if (name.empty())
            name = "n";
        const bool folder = step % 4 != 0;
        const auto id = folder ? ns.AddFolder(path.back(), name) : ns.AddFile(path.back(), name);
        ns[id].display = Shown(name);
        ns[id].normal = Shown(name);
        if (step % 4 == 2)
            path.push_back(id);
        ++made;
    }
    return made;
}

} // namespace ravelmark::fuzz
