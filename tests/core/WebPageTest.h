#pragma once

// What the web page form's tests share: a pane of odd names over the fake namespace, the
// details of each item, and the page written for it.

#include "FakeNamespace.h"
#include "FolderTree.h"
#include "ListingForms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace ravelmark::testing {

inline ItemDetails Known(std::uint64_t size, std::int64_t modified, std::int32_t offset = 0,
                         ItemKind kind = ItemKind::kFile, std::string target = {}) {
    ItemDetails details;
    details.state = DetailsState::kKnown;
    details.kind = kind;
    details.size = size;
    details.modified = modified;
    details.utcOffset = offset;
    details.target = std::move(target);
    return details;
}

inline ItemDetails InState(DetailsState state) {
    ItemDetails details;
    details.state = state;
    return details;
}

inline const std::string kHostile = "</script><img src=x onerror=alert(1)>";
inline const std::string kImgPayload = "<img src=x onerror=window.rmPwned=1>";
inline const std::string kBreakout = "\"]};window.rmPwned=1;//";
inline const std::string kAttribute = "x' onmouseover='window.rmPwned=1";
inline const std::string kComment = "<!--<script>";
inline const std::string kQuotes = "\"quoted\" & 'single'";
inline const std::string kEmoji = "\xF0\x9F\x98\x80 smile";
// 255 bytes, the longest name a Linux file system holds.
inline const std::string kLong = "long-" + std::string(246, 'x') + ".txt";

// A pane of odd names, three folders deep below the root, with the details of each item by its
// name bytes: sizes and dates known for most, gone, refused and unanswered for a few.
class WebPageTest : public ::testing::Test {
protected:
    FakeNamespace ns;
    FolderTree tree{ns};
    std::map<std::string, ItemDetails> details;
    ListingContext context;

    void SetUp() override {
        const auto root = ns.AddFolder(FakeNamespace::kDesktop, "listed");
        ns[root].parsing = "/home/u/listed";
        for (const std::string& name : {kHostile, kImgPayload, kBreakout, kAttribute, kQuotes,
                                        std::string("bad\xFF"
                                                    "byte"),
                                        kLong, std::string("shortcut")})
            ns.AddFile(root, name);
        ns[ns.AddFile(root, "tab\there")].display = "tab?here";
        ns.AddTree(root, {"a/a-file.txt", "a/b/b-file.txt", "a/b/c/deep.txt", "linked/t.txt"});
        const auto emoji = ns.AddFolder(root, kEmoji);
        ns.AddFile(emoji, "inside.txt");
        // More items than a folder shows at once.
        const auto many = ns.AddFolder(emoji, "many");
        for (int k = 0; k < 1100; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "item-%04d", k);
            ns.AddFile(many, name);
        }
        // After the hostile name, so that its "</script" is not read inside this one's "<!--".
        ns.AddFile(ns.Find("/home/u/listed/a"), kComment);
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.Loaded();
        tree.SetRoot("/home/u/listed");
        tree.ExpandAll();

        for (const char* folder : {"listed", "a", "b", "c"})
            details[folder] = Known(4096, 1600000000, 0, ItemKind::kFolder);
        details[kEmoji] = Known(4096, 1600000000, 0, ItemKind::kFolder);
        details[kQuotes] = Known(1234567, 1700000000, 3600);
        details["deep.txt"] = Known(2048, 1500000000, -5 * 3600);
        details["bad\xFF"
                "byte"] = InState(DetailsState::kVanished);
        details[kLong] = InState(DetailsState::kPending);
        details["tab\there"] = InState(DetailsState::kUnreadable);
        details["linked"] = Known(12, 1600000000, 0, ItemKind::kFolder, "../else\twhere");
        details["shortcut"] = Known(11, 1600000000, 0, ItemKind::kLink);

        context.rootPath = "/home/u/listed";
        context.depth = 12;
        context.filter = "*.*";
        context.listedAt = 1700000000;
        context.listedAtOffset = 3600;
    }

    // The many items: 1 byte each; every other item: 100 bytes; changed 2020-09-13 12:26:40 UTC.
    DetailsSource Source() const {
        return
            [this](const FolderTree& t, std::span<const NodeId> nodes, std::span<ItemDetails> out) {
                for (std::size_t k = 0; k < nodes.size(); ++k) {
                    const std::string name(t.Item(nodes[k]).RelativeId());
                    const auto found = details.find(name);
                    out[k] = found != details.end()
                                 ? found->second
                                 : Known(name.starts_with("item-") ? 1 : 100, 1600000000);
                }
            };
    }

    std::string Page(const FolderTree& from, std::vector<std::string>* pieces = nullptr) const {
        std::string page;
        WriteForm(from, ListingForm::kWebPage, context, Source(), [&](std::string_view bytes) {
            page.append(bytes);
            if (pieces != nullptr)
                pieces->emplace_back(bytes);
        });
        return page;
    }
};

inline std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace ravelmark::testing
