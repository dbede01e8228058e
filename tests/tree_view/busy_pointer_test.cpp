// The busy pointer of a folder tree on the screen, offscreen: a rebuild of many folders under one
// suspension of drawing shows it once, from its first folder load until the suspension ends, and
// a folder the user opens outside any suspension shows it for that load.
//
// Every change of the application's override cursor is a request to the display server, so the
// tests watch the real override cursor: a handler that finds the wait pointer on top marks it
// (changeOverrideCursor replaces the top without pushing), so a pointer pushed anew shows up as
// the wait pointer again, and one taken back early as no pointer at all.

#include "Exceptions.h"
#include "FakeNamespace.h"
#include "ShellTreeView.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace ravelmark;

namespace {

constexpr int kFolders = 40;

// What the add-folder handler saw of the override cursor.
struct PointerSeen {
    int pushed = 0; // the wait pointer on top, freshly pushed (then marked)
    int marked = 0; // the pointer that an earlier handler of the same push marked
    int none = 0;   // no override cursor at all
};

class BusyPointerTest : public ::testing::Test {
protected:
    FakeNamespace ns;
    std::unique_ptr<TShellTreeView> view;
    PointerSeen seen;
    std::string failOn; // the add-folder handler raises for this name

    void SetUp() override {
        // big/ holds kFolders folders, each with one file and a sub-folder with one file.
        const auto big = ns.AddFolder(FakeNamespace::kDesktop, "big");
        for (int i = 0; i < kFolders; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "%02d", i);
            const std::string n(name);
            ns.AddTree(big, {"f" + n + "/", "f" + n + "/f" + n + ".txt", "f" + n + "/sub/",
                             "f" + n + "/sub/s" + n + ".txt"});
        }
        view = std::make_unique<TShellTreeView>(ns);
        view->SetGuard([](const std::function<void()>& action) {
            try {
                action();
            } catch (const Exception&) {
            }
        });
        view->Tree().SetObjectTypes(otFolders | otNonFolders);
        view->resize(300, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->Loaded();
        view->SetRoot("/desktop/big");
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

        view->Tree().OnAddFolder = [this](FolderTree&, const TShellFolder& item, bool&) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor == nullptr) {
                ++seen.none;
            } else if (cursor->shape() == Qt::WaitCursor) {
                ++seen.pushed;
                QGuiApplication::changeOverrideCursor(Qt::CrossCursor);
            } else {
                ++seen.marked;
            }
            if (item.DisplayName() == failOn)
                throw EConvertError("handler failed");
        };
    }

    void TearDown() override { view.reset(); }

    [[nodiscard]] int Loads() const {
        return static_cast<int>(std::count_if(ns.log.begin(), ns.log.end(), [](const auto& line) {
            return line.starts_with("Enumerate ");
        }));
    }

    [[nodiscard]] static int PointerShape() {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor != nullptr ? int(cursor->shape()) : -1;
    }
};

// A rebuild as the list pane runs one: cleared, rooted anew and expanded in full under one
// suspension. Each of its dozens of loads finds the pointer that the first one showed; the
// pointer stays while the view publishes the new rows, and is gone once the suspension ends,
// also when a handler fails deep inside. A suspension that has read nothing shows no pointer.
TEST_F(BusyPointerTest, ARebuildShowsThePointerOnceUntilItsSuspensionEnds) {
    int shapeAtReset = -2;
    QObject::connect(&view->Model(), &QAbstractItemModel::modelReset, view.get(),
                     [&] { shapeAtReset = PointerShape(); });
    for (const std::string fail : {"", "s30.txt"}) {
        SCOPED_TRACE(fail.empty() ? "complete" : "handler fails at " + fail);
        seen = {};
        failOn = fail;
        shapeAtReset = -2;
        ns.log.clear();
        try {
            const FolderTree::DrawingSuspension suspension(view->Tree());
            view->ClearNodes();
            EXPECT_EQ(PointerShape(), -1) << "shown before anything was read";
            view->SetRoot("rfdesktop");
            view->SetRoot("/desktop/big");
            view->ExpandAll();
            EXPECT_TRUE(fail.empty());
            EXPECT_NE(PointerShape(), -1) << "taken back before the suspension ended";
        } catch (const EConvertError&) {
            EXPECT_FALSE(fail.empty());
        }
        EXPECT_GT(Loads(), fail.empty() ? 2 * kFolders : kFolders);
        EXPECT_EQ(seen.pushed, 1);
        EXPECT_EQ(seen.none, 0);
        EXPECT_GT(seen.marked, kFolders);
        EXPECT_EQ(shapeAtReset, int(Qt::CrossCursor)) << "no busy pointer while rows are published";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// Outside any suspension each folder the user opens shows the pointer for its own load, also
// one whose handler fails.
TEST_F(BusyPointerTest, EachFolderTheUserOpensShowsThePointerForItsLoad) {
    const auto open = [&](const QString& text) {
        const auto found = view->Model().match(view->Model().index(0, 0), Qt::DisplayRole, text, 1,
                                               Qt::MatchRecursive | Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        view->setCurrentIndex(found.front());
        QTest::keyClick(view.get(), Qt::Key_Right);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << text.toStdString();
    };
    failOn = "f02.txt";
    open(QStringLiteral("f00"));
    open(QStringLiteral("f01"));
    open(QStringLiteral("f02")); // its first item's handler fails
    open(QStringLiteral("sub")); // f00's sub-folder, the first in the tree
    EXPECT_EQ(seen.pushed, 4);
    EXPECT_EQ(seen.marked, 2); // f00's and f01's second item
    EXPECT_EQ(seen.none, 0);
}

} // namespace
