// When the folder tree tells its view to show and take back the busy pointer: once per
// outermost suspension of drawing that loads a folder, from its first load until the
// suspension ends. Each change is a request to the display server, so a rebuild of thousands of
// folders must not make one per folder.

#include "Exceptions.h"
#include "FakeNamespace.h"
#include "FolderTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ravelmark;

namespace {

// Writes the pointer's changes and the redraws into the namespace's log, beside its questions.
class PointerLog final : public FolderTreeObserver {
public:
    explicit PointerLog(std::vector<std::string>& log) : log_(log) {}
    void DrawingResumed() override { log_.push_back("drawn"); }
    void BusyChanged(bool busy) override { log_.push_back(busy ? "busy on" : "busy off"); }

private:
    std::vector<std::string>& log_;
};

class FolderTreeBusyTest : public ::testing::Test {
protected:
    FakeNamespace ns;
    FolderTree tree{ns};
    PointerLog pointer{ns.log};
    std::string failOnAdd; // OnAddFolder raises for this name

    void SetUp() override {
        const auto projects = ns.AddFolder(FakeNamespace::kDesktop, "projects");
        ns.AddTree(projects, {"zeta/", "zeta/z.txt", "alpha.txt", "mid/", "mid/deep/",
                              "mid/deep/x.txt", "mid/readme.doc"});
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.OnAddFolder = [this](FolderTree&, const TShellFolder& item, bool&) {
            if (item.DisplayName() == failOnAdd)
                throw EConvertError("handler failed");
        };
        tree.Loaded();
        tree.SetRoot("/desktop/projects");
        tree.SetObserver(&pointer);
    }

    [[nodiscard]] NodeId Find(std::string_view text) const {
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
            if (tree.Text(n) == text)
                return n;
        ADD_FAILURE() << "no node " << text;
        return kNoNode;
    }

    // The pointer's changes, the redraws and the folders read, in order.
    [[nodiscard]] std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const auto& line : ns.log)
            if (line.starts_with("busy") || line == "drawn" || line.starts_with("Enumerate "))
                out.push_back(line);
        return out;
    }
};

TEST_F(FolderTreeBusyTest, ThePointerShowsOncePerOutermostSuspensionThatLoads) {
    const auto rebuild = [this] {
        const FolderTree::DrawingSuspension suspension(tree);
        tree.ClearNodes();
        tree.SetRoot("rfdesktop");
        tree.SetRoot("/desktop/projects");
        tree.ExpandAll();
    };
    const std::vector<std::string> rebuilt = {
        "busy on",       "Enumerate Desktop", "Enumerate projects",
        "Enumerate mid", "Enumerate deep",    "Enumerate zeta",
        "drawn",         "busy off"};
    struct Case {
        const char* name;
        std::string failOnAdd;
        std::function<void()> action;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a rebuild under one suspension", "", rebuild, rebuilt},
        {"a rebuild whose handler fails in the last folder", "z.txt", rebuild, rebuilt},
        {"a suspension that reads nothing",
         "",
         [this] {
             const FolderTree::DrawingSuspension suspension(tree);
             tree.ClearNodes();
         },
         {"drawn"}},
        {"two folders the user opens, one after the other",
         "",
         [this] {
             tree.Expand(Find("mid"));
             tree.Expand(Find("deep"));
         },
         {"busy on", "Enumerate mid", "drawn", "busy off", "busy on", "Enumerate deep", "drawn",
          "busy off"}},
        {"a folder the user opens whose handler fails",
         "readme.doc",
         [this] { tree.Expand(Find("mid")); },
         {"busy on", "Enumerate mid", "drawn", "busy off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.SetObserver(nullptr);
        failOnAdd.clear();
        tree.SetRoot("rfdesktop");
        tree.SetRoot("/desktop/projects");
        tree.SetObserver(&pointer);
        ns.log.clear();
        failOnAdd = c.failOnAdd;
        try {
            c.action();
            EXPECT_TRUE(c.failOnAdd.empty());
        } catch (const EConvertError&) {
            EXPECT_FALSE(c.failOnAdd.empty());
        }
        EXPECT_EQ(Events(), c.events);
        EXPECT_FALSE(tree.DrawingSuspended());
    }
}

} // namespace
