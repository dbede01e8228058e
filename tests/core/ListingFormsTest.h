#pragma once

// The listing's forms over trees of the fake namespace: writing a form to a string, and a tree
// of odd names (control bytes, ill-formed UTF-8, markup, quotes, an emoji, a 255-byte name, an
// empty folder, deep nesting, links) with the details a fake source gives them.

#include "FakeNamespace.h"
#include "FolderTree.h"
#include "ListingForms.h"
#include "RemoveTree.h"
#include "RunProgram.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ravelmark::testing {

inline std::string Written(const FolderTree& tree, ListingForm form,
                           const ListingContext& context = {}, const DetailsSource& details = {}) {
    std::string out;
    WriteForm(tree, form, context, details, [&](std::string_view bytes) { out.append(bytes); });
    return out;
}

inline std::size_t Count(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

inline std::vector<NodeId> PreOrder(const FolderTree& tree) {
    std::vector<NodeId> nodes;
    for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
        nodes.push_back(n);
    return nodes;
}

inline std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kDigits[static_cast<unsigned char>(c) & 0xF]);
    }
    return out;
}

// Roots a tree that lists files too at /desktop/<name> and opens it all.
inline void OpenAll(FolderTree& tree, const std::string& name) {
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.Loaded();
    tree.SetRoot("/desktop/" + name);
    tree.ExpandAll();
}

// A folder of its own in /tmp for the files that the readers read, gone with the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = "/tmp/ravelmark-forms-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            dir_ = pattern;
    }
    ~ScratchDir() {
        if (!dir_.empty())
            RemoveAt(AT_FDCWD, dir_.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] bool Made() const { return !dir_.empty(); }
    [[nodiscard]] std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

    void Save(const std::string& name, std::string_view bytes) const {
        std::ofstream(PathOf(name), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The lines that the read-back script (listing_forms_parse.py) prints for the file `input`
    // read as `form`. A reader that is missing or refuses the file fails the test.
    std::vector<std::string> ReadBack(const std::string& form, const std::string& input) const {
        const std::string output = PathOf(form + ".parsed");
        const int status =
            RunProgram({"python3", RAVELMARK_FORMS_PARSE_SCRIPT, form, PathOf(input), output});
        EXPECT_EQ(status, 0) << "python3 reading " << input << " as " << form
                             << (status == 127 ? ": python3 is not installed" : "");
        std::ifstream in(output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string dir_;
};

class OddTreeTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kFirstDate = 1797519789; // 2026-12-17T15:03:09Z
    static constexpr std::int64_t kOldDate = -1234567890;  // 1930-11-18
    static inline const std::string kLongName = std::string(251, 'n') + "\xF0\x9F\x98\x80";

    OddTreeTest() {
        const auto root = ns.AddFolder(FakeNamespace::kDesktop, "odd");
        ns.AddTree(root, {"tab\there",
                          "cr\rname",
                          "*_[]<>#",
                          "1. x",
                          "2) y",
                          "- a",
                          "+b",
                          "`code`",
                          "&amp;",
                          "# head",
                          "---",
                          "\\back\\",
                          "a|b ~c~",
                          "!bang(x)",
                          "$5 ^",
                          "say \"hi\", it's ok",
                          "emoji \xF0\x9F\x98\x80",
                          kLongName,
                          "  lead",
                          "trail  ",
                          " ",
                          "nel\xC2\x85",
                          "<img src=x onerror=alert(1)>",
                          "fffd \xEF\xBF\xBD kept",
                          "bad\xff/inner \xc3(",
                          "empty/",
                          "deep/a/b/c/d.txt",
                          "linked/x.txt",
                          "vanished.txt",
                          "pending.txt",
                          "unreadable.txt",
                          "dangling",
                          "old.txt",
                          "_em_ and **strong**",
                          "[link](x)",
                          "![img](x)",
                          "back\\*slash",
                          "+ c",
                          "* star",
                          "> quote",
                          "<!-- c -->",
                          "9) z",
                          "10. ten",
                          "a,b",
                          "ls\xE2\x80\xA8ps\xE2\x80\xA9",
                          "=1+1",
                          "=HYPERLINK(\"http:\\\\evil\";\"x\")",
                          "=folder,\"x\"/inside.txt",
                          "@sum(1)",
                          "-2+3",
                          "\tindent",
                          "007",
                          "1e5",
                          "www.example.com",
                          "WWW.Example.org",
                          "user@example.com",
                          "mailto:u@x.org",
                          "a ~~gone~~",
                          "- [ ] task",
                          "[x] done",
                          "| a | b |",
                          ":tada:"});
        // As the namespace shows a line feed: the text differs from the name's bytes.
        ns[ns.AddFile(root, "line\nfeed")].display = "line?feed";
        // No file name holds a "/"; a text from another namespace may, as an address does.
        ns[ns.AddFile(root, "http:x")].display = "http://x";
        OpenAll(tree, "odd");
        context.rootPath = "/home/u/odd\x01\xff";
        context.depth = 8;
        context.filter = "*.*";
        details = [this](const FolderTree& t, std::span<const NodeId> nodes,
                         std::span<ItemDetails> out) {
            ++detailCalls;
            for (std::size_t i = 0; i < nodes.size(); ++i)
                out[i] = DetailsOf(t, nodes[i]);
        };
    }

    // What the fake source says of a node: most are known, with dates an hour to a day apart
    // and offsets east and west of UTC, some with seconds that ISO 8601 cannot hold.
    static ItemDetails DetailsOf(const FolderTree& t, NodeId n) {
        static constexpr std::int32_t kOffsets[] = {3600, -19800, 0, 20700, 1172, -37, -36000};
        ItemDetails d;
        d.state = DetailsState::kKnown;
        d.kind = t.Item(n).HasFolder() ? ItemKind::kFolder : ItemKind::kFile;
        d.size = 1000 * n + t.Text(n).size();
        d.modified = kFirstDate + static_cast<std::int64_t>(n) * 86461;
        d.utcOffset = kOffsets[n % std::size(kOffsets)];
        const std::string_view text = t.Text(n);
        if (text == "vanished.txt")
            d.state = DetailsState::kVanished;
        else if (text == "pending.txt")
            d.state = DetailsState::kPending;
        else if (text == "unreadable.txt")
            d.state = DetailsState::kUnreadable;
        else if (text == "dangling")
            d.kind = ItemKind::kLink;
        else if (text == "linked")
            d.target = "../elsewhere \xff";
        else if (text == "old.txt")
            d.modified = kOldDate;
        return d;
    }

    // A node's text as the pane shows it in a text form: valid UTF-8, control characters "?".
    static std::string Shown(std::string_view text) {
        const auto found = kRewritten.find(std::string(text));
        return found == kRewritten.end() ? std::string(text) : found->second.first;
    }
    // A node's text as valid UTF-8, control characters kept (CSV, JSON).
    static std::string Utf8(std::string_view text) {
        const auto found = kRewritten.find(std::string(text));
        return found == kRewritten.end() ? std::string(text) : found->second.second;
    }

    // The texts that are not valid UTF-8 free of control characters as they stand.
    static inline const std::map<std::string, std::pair<std::string, std::string>> kRewritten = {
        {"tab\there", {"tab?here", "tab\there"}},
        {"cr\rname", {"cr?name", "cr\rname"}},
        {"\tindent", {"?indent", "\tindent"}},
        {"nel\xC2\x85", {"nel?", "nel\xC2\x85"}},
        {"bad\xff", {"bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD"}},
        {"inner \xc3(", {"inner \xEF\xBF\xBD(", "inner \xEF\xBF\xBD("}},
        {"/home/u/odd\x01\xff", {"/home/u/odd?\xEF\xBF\xBD", "/home/u/odd\x01\xEF\xBF\xBD"}},
    };

    FakeNamespace ns;
    FolderTree tree{ns};
    ListingContext context;
    DetailsSource details;
    int detailCalls = 0;
};

} // namespace ravelmark::testing
