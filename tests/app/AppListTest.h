#pragma once

// The windows over the real Linux namespace in a temporary home: a desktop directory, a fake
// mount table, and trees made by the tests. Helpers to find nodes, drop them on the list pane,
// read listings back and walk the same trees independently of the program.

#include "AppWindowsTest.h"

#include "Guard.h"
#include "LinuxNamespace.h"
#include "ListingWriter.h"
#include "Namespace.h"
#include "PathText.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ravelmark::testing {

namespace fs = std::filesystem;

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A temporary home with a desktop directory, made before the windows so that their folder trees
// show it. Removed when the test ends.
class TemporaryHome {
public:
    TemporaryHome() {
        std::string pattern = (fs::temp_directory_path() / "ravelmark-list-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary directory");
        root = NormaliseAbsolutePath(pattern).value();
        home = root + "/home";
        desktop = home + "/Desktop";
        fs::create_directories(desktop);
        fs::create_directories(root + "/by-label");
        options.home = home;
        options.desktopDir = desktop;
        options.systemDataDir = root + "/usr-share";
        options.systemConfigDir = root + "/etc-xdg";
        options.mountInfoPath = root + "/mountinfo";
        options.diskByLabelDir = root + "/by-label";
        options.sysDevBlockDir.clear();
        // The root file system only; a test that wants a drive of its own writes more lines.
        WriteBytes(options.mountInfoPath, "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n");
        options.Complete(); // the folders that derive from home, as the namespace sees them
        ns = std::make_unique<LinuxNamespace>(options);
    }
    ~TemporaryHome() {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // Makes folders and files under `base`, inside the temporary tree, from lines such as "a/",
    // "a/b.txt" (a trailing "/" makes a folder).
    void MakeTree(const std::string& base, const std::vector<std::string>& paths) const {
        if (!base.starts_with(root + "/"))
            throw std::logic_error("outside the temporary tree: " + base);
        for (const std::string& path : paths) {
            if (path.ends_with('/'))
                fs::create_directories(base + "/" + path);
            else {
                fs::create_directories(fs::path(base + "/" + path).parent_path());
                WriteBytes(base + "/" + path, "x");
            }
        }
    }

    std::string root;
    std::string home;
    std::string desktop;
    LinuxNamespaceOptions options;
    std::unique_ptr<LinuxNamespace> ns;
};

// The node of a tree reached from its top node through child texts, expanding each node on
// the way as the user does.
inline NodeId FindNode(TShellTreeView* view, const std::vector<std::string>& texts) {
    FolderTree& tree = view->Tree();
    NodeId node = tree.TopNode();
    for (const std::string& text : texts) {
        tree.Expand(node);
        NodeId found = kNoNode;
        for (NodeId child = tree.FirstChild(node); child != kNoNode;
             child = tree.NextSibling(child))
            if (tree.Text(child) == text)
                found = child;
        if (found == kNoNode) {
            ADD_FAILURE() << "no node " << text;
            return kNoNode;
        }
        node = found;
    }
    return node;
}

// A drop of tv1's node on the list pane, entering as the pane's drop does: through the
// handler bound to it, inside the guard.
inline void Drop(NodeId node) {
    Form1->tv1->Tree().Select(node);
    Guard([] { Form1->tv2->OnDragDrop(Form1->tv2, Form1->tv1, 10, 10); });
}

// The list pane's nodes as the listing file holds them.
inline std::string PaneListing() {
    std::string listing;
    WriteListing(Form1->tv2->Tree(), [&](std::string_view line) { listing += line; });
    return listing;
}

// The pane (the list pane unless another view is given) as the view shows it matches the core:
// drawing resumed, every node a row with its text, a node with children expanded where the core
// holds it expanded, the core's selection current.
inline void ExpectPaneShowsItsNodes(TShellTreeView* pane = nullptr) {
    if (pane == nullptr)
        pane = Form1->tv2;
    const FolderTree& tree = pane->Tree();
    EXPECT_FALSE(tree.DrawingSuspended());
    const QAbstractItemModel& model = pane->Model();
    ASSERT_EQ(model.rowCount(), tree.Empty() ? 0 : 1);
    std::vector<std::pair<QModelIndex, NodeId>> pending;
    if (!tree.Empty())
        pending.emplace_back(model.index(0, 0), tree.TopNode());
    while (!pending.empty()) {
        const auto [index, node] = pending.back();
        pending.pop_back();
        const std::string_view text = tree.Text(node);
        ASSERT_EQ(index.data().toString(),
                  QFile::decodeName(QByteArray(text.data(), qsizetype(text.size()))));
        // Whether the view counts a node without children as expanded shows nowhere.
        if (tree.ChildCount(node) > 0) {
            EXPECT_EQ(pane->isExpanded(index), tree.Expanded(node)) << text;
        }
        ASSERT_EQ(model.rowCount(index), int(tree.ChildCount(node))) << text;
        for (std::uint32_t row = 0; row < tree.ChildCount(node); ++row)
            pending.emplace_back(model.index(int(row), 0, index), tree.Child(node, row));
    }
    EXPECT_EQ(FolderTreeModel::NodeOf(pane->currentIndex()), tree.Selected());
}

// The three windows over a temporary home. The home is a base of its own so that it outlives
// the windows, whose folder trees hold items of its namespace.
class ListWindowsTest : public TemporaryHome, public WindowsTest {
protected:
    void SetUp() override {
        ReplaceProgramNamespace(ns.get());
        WindowsTest::SetUp();
        tester_ = std::make_unique<QAbstractItemModelTester>(
            &Form1->tv2->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        tester_.reset();
        WindowsTest::TearDown();
        ReplaceProgramNamespace(nullptr);
    }

    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// The paths below `base` down to `depth` components, skipping hidden names, walked by the test
// itself: the independent account of what a listing rooted at `base` must hold.
inline std::set<std::string> WalkedPaths(const std::string& base, int depth) {
    std::set<std::string> paths;
    const auto end = fs::recursive_directory_iterator();
    for (auto it =
             fs::recursive_directory_iterator(base, fs::directory_options::skip_permission_denied);
         it != end; ++it) {
        const bool hidden = it->path().filename().string().starts_with('.');
        if (hidden || it.depth() + 1 >= depth)
            it.disable_recursion_pending();
        if (!hidden)
            paths.insert(it->path().lexically_relative(base).string());
    }
    return paths;
}

// The paths a listing names below its root line, read back from its indents: the lines must
// be CR LF terminated and each indent at most one deeper than the line before.
inline std::set<std::string> ListedPaths(const std::string& listing) {
    std::set<std::string> paths;
    std::vector<std::string> stack;
    std::size_t pos = 0;
    bool first = true;
    while (pos < listing.size()) {
        const std::size_t end = listing.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF at " << pos;
            break;
        }
        const std::string line = listing.substr(pos, end - pos);
        pos = end + 2;
        const std::size_t level = line.find_first_not_of('\t');
        if (first) {
            EXPECT_EQ(level, 0u) << "the root line has no indent";
            first = false;
            continue;
        }
        if (level == 0 || level > stack.size() + 1) {
            ADD_FAILURE() << "bad indent in line " << line;
            break;
        }
        stack.resize(level - 1);
        stack.push_back(line.substr(level));
        std::string path;
        for (const std::string& part : stack)
            path += (path.empty() ? "" : "/") + part;
        paths.insert(path);
    }
    return paths;
}

} // namespace ravelmark::testing
