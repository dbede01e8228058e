// Where "Save list" puts the listing: never over what is not a regular file, through the user's
// own links to where they lead (the links stay), never through a link that another user planted
// in a sticky shared folder, under names up to the longest a file system takes.

#include "SaveFixture.h"
#include "SaveTarget.h"

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <climits>
#include <cstring>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

std::string LinkText(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), buffer, sizeof buffer);
    return size < 0 ? "<not a link>" : std::string(buffer, static_cast<std::size_t>(size));
}

bool MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

class SaveTargetTest : public SaveFixture {};

TEST_F(SaveTargetTest, WhatIsNotARegularFileIsRefusedAndLeftAsItWas) {
    int reader = -1; // a program reading the FIFO: then even a non-blocking open would succeed
    struct Case {
        const char* name;
        std::function<bool(const char*)> make;
    };
    const Case cases[] = {
        {"fifo", [](const char* p) { return ::mkfifo(p, 0666) == 0; }},
        {"fifo-being-read",
         [&](const char* p) {
             return ::mkfifo(p, 0666) == 0 &&
                    (reader = ::open(p, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
         }},
        {"socket", [](const char* p) { return MakeSocket(p); }},
        {"folder", [](const char* p) { return ::mkdir(p, 0755) == 0; }},
        {"link-to-the-fifo", [](const char* p) { return ::symlink("fifo", p) == 0; }},
        // Device nodes take root to make (mknod); as root a replaced /dev/null would be lost.
        {"char-device",
         [](const char* p) { return ::mknod(p, S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"block-device",
         [](const char* p) { return ::mknod(p, S_IFBLK | 0660, makedev(7, 0)) == 0; }},
    };
    std::set<std::string> made;
    for (const Case& c : cases) {
        const std::string path = Path(c.name);
        if (!c.make(path.c_str())) {
            EXPECT_NE(::geteuid(), 0u) << c.name << ": " << std::strerror(errno);
            continue; // a device node when not root
        }
        made.insert(c.name);
        const struct stat before = LinkStat(path);
        EXPECT_EQ(Save(path), CreateError(path)) << c.name;
        const struct stat after = LinkStat(path);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << c.name;
    }
    EXPECT_EQ(LinkText(Path("link-to-the-fifo")), "fifo");
    EXPECT_EQ(Names(dir), made); // no temporary file left beside them
    EXPECT_TRUE(Names(Path("folder")).empty());
    ::close(reader);
}

TEST_F(SaveTargetTest, AnOwnLinkLeadsTheListingToItsTargetAndStaysALink) {
    const mode_t umaskBefore = ::umask(022);
    ASSERT_EQ(::mkdir(Path("real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real", Path("folder-link").c_str()), 0);
    struct Case {
        const char* link; // saved to (below dir)
        std::string text; // what the link holds; empty: the path is no link itself
        const char* file; // where the listing must go
        bool exists;
    };
    const Case cases[] = {
        {"absolute", Path("real/list.txt"), "real/list.txt", true},
        {"relative", "real/list.txt", "real/list.txt", true},
        {"chain", "absolute", "real/list.txt", true},
        {"folder-link/list.txt", "", "real/list.txt", true},
        {"dangling", "real/new.txt", "real/new.txt", false},
        {"dangling-chain", "./real/../dangling-2", "dangling-2-target", false},
        {"dangling-2", "dangling-2-target", "dangling-2-target", false},
    };
    for (const Case& c : cases)
        if (!c.text.empty()) {
            ASSERT_EQ(::symlink(c.text.c_str(), Path(c.link).c_str()), 0) << c.link;
        }
    for (const Case& c : cases) {
        const std::string file = Path(c.file);
        ::unlink(file.c_str());
        if (c.exists)
            WriteBytes(file, "earlier listing\r\n");
        EXPECT_EQ(Save(Path(c.link)), "saved") << c.link;
        EXPECT_TRUE(Holds(file, listing)) << c.link;
        if (!c.text.empty()) {
            EXPECT_EQ(LinkText(Path(c.link)), c.text) << c.link;
        }
        // A file made through a dangling link is an ordinary new file.
        EXPECT_TRUE(S_ISREG(LinkStat(file).st_mode)) << c.link;
        EXPECT_EQ(LinkStat(file).st_mode & 07777, 0644u) << c.link;
    }
    ::umask(umaskBefore);
    EXPECT_EQ(Names(Path("real")), (std::set<std::string>{"list.txt", "new.txt"}));
}

TEST(MayFollowLinkTest, FollowsTheKernelsRuleForProtectedLinks) {
    struct Case {
        mode_t folderMode;
        uid_t folderOwner, linkOwner, follower;
        bool follows;
    };
    const Case cases[] = {
        {01777, 0, 1000, 1001, false},    // someone else's link in /tmp
        {01777, 0, 1000, 0, false},       // root is held to it too
        {01777, 1002, 1000, 1001, false}, // a shared folder of another user's
        {01733, 0, 1000, 1001, false},    // world-writable without being world-readable
        {01777, 0, 1001, 1001, true},     // the follower's own link
        {01777, 0, 0, 1001, true},        // a link of the folder's owner
        {01777, 1000, 1000, 0, true},     // the folder's owner's link, followed by root
        {00777, 0, 1000, 1001, true},     // not sticky
        {01775, 0, 1000, 1001, true},     // sticky, not world-writable
        {00755, 0, 1000, 1001, true},     // an ordinary folder
    };
    for (const Case& c : cases) {
        struct stat folder {};
        struct stat link {};
        folder.st_mode = S_IFDIR | c.folderMode;
        folder.st_uid = c.folderOwner;
        link.st_mode = S_IFLNK | 0777;
        link.st_uid = c.linkOwner;
        EXPECT_EQ(MayFollowLink(folder, link, c.follower), c.follows)
            << std::oct << c.folderMode << std::dec << " folder of " << c.folderOwner
            << ", link of " << c.linkOwner << ", followed by " << c.follower;
    }
}

class SaveThroughSharedFolderTest : public SaveFixture {
protected:
    static void SetUpTestSuite() {
        const std::string prefix = "rvmlink" + std::to_string(::getpid());
        a = MakeTestUser(prefix + "a");
        b = MakeTestUser(prefix + "b");
    }
    static void TearDownTestSuite() {
        RemoveTestUser(a);
        RemoveTestUser(b);
    }
    static inline std::optional<TestUser> a, b;
};

TEST_F(SaveThroughSharedFolderTest, AForeignLinkInAStickyFolderIsNotFollowed) {
    if (!a || !b)
        GTEST_SKIP() << "needs root and useradd";
    // /tmp in small: a sticky folder everyone may write in, owned by root; beside it a folder of
    // B's holding B's file, the file that a planted link aims at.
    const std::string shared = Path("shared");
    const std::string own = Path("own");
    ASSERT_EQ(::mkdir(shared.c_str(), 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(::chown(own.c_str(), b->uid, b->gid), 0);
    const std::string victim = own + "/victim.txt";
    const TestUser root{"root", 0, 0};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, uid_t>> links; // (name in `shared`, owner), first saved
        const TestUser& follower;
        bool follows;
    };
    const Case cases[] = {
        {"A's link, saved as root", {{"list.txt", a->uid}}, root, false},
        {"A's link, saved as B", {{"list.txt", a->uid}}, *b, false},
        {"B's own link", {{"list.txt", b->uid}}, *b, true},
        {"the folder owner's link", {{"list.txt", 0}}, *b, true},
        {"B's link to A's link", {{"list.txt", b->uid}, {"hop", a->uid}}, *b, false},
        {"A's link to B's link, saved as B", {{"list.txt", a->uid}, {"hop", b->uid}}, *b, false},
        {"B's link to root's link", {{"list.txt", b->uid}, {"hop", 0}}, *b, true},
    };
    for (const Case& c : cases) {
        WriteBytes(victim, "victim's own\r\n");
        ASSERT_EQ(::chown(victim.c_str(), b->uid, b->gid), 0);
        for (std::size_t i = 0; i < c.links.size(); ++i) {
            const std::string link = shared + "/" + c.links[i].first;
            const std::string text =
                i + 1 < c.links.size() ? shared + "/" + c.links[i + 1].first : victim;
            ::unlink(link.c_str());
            ASSERT_EQ(::symlink(text.c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), c.links[i].second, c.links[i].second), 0);
        }
        const std::string saved = shared + "/" + c.links.front().first;
        const auto save = [&] { return Save(saved); };
        const std::string outcome = c.follower.uid == 0 ? save() : RunAs(c.follower, save);
        EXPECT_EQ(outcome, c.follows ? "saved" : CreateError(saved)) << c.what;
        EXPECT_TRUE(Holds(victim, c.follows ? listing : "victim's own\r\n")) << c.what;
        EXPECT_TRUE(S_ISLNK(LinkStat(saved).st_mode)) << c.what;
        EXPECT_EQ(LinkStat(victim).st_uid, b->uid) << c.what;
        std::set<std::string> links;
        for (const auto& link : c.links)
            links.insert(link.first);
        EXPECT_EQ(Names(shared), links) << c.what;
        EXPECT_EQ(Names(own), std::set<std::string>{"victim.txt"}) << c.what;
        for (const auto& link : c.links)
            ::unlink((shared + "/" + link.first).c_str());
    }
}

TEST_F(SaveTargetTest, NamesUpToTheLongestTheFileSystemTakesAreSaved) {
    for (const std::size_t length : {249u, 252u, 255u}) {
        for (const bool exists : {false, true}) {
            const std::string name = std::string(length - 4, 'n') + ".txt";
            const std::string path = Path(name);
            if (exists)
                WriteBytes(path, "earlier listing\r\n");
            EXPECT_EQ(Save(path), "saved") << length << (exists ? " over a file" : " new");
            EXPECT_TRUE(Holds(path, listing)) << length;
            EXPECT_EQ(Names(dir), std::set<std::string>{name}) << length;
            ::unlink(path.c_str());
        }
    }
}

TEST_F(SaveTargetTest, ANewFileGetsTheModeOfAnyNewFile) {
    const mode_t umaskBefore = ::umask(0);
    for (const auto& [mask, mode] :
         std::vector<std::pair<mode_t, mode_t>>{{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}}) {
        ::umask(mask);
        const std::string path = Path("new.txt");
        EXPECT_EQ(Save(path), "saved");
        EXPECT_EQ(LinkStat(path).st_mode, S_IFREG | mode) << "umask " << std::oct << mask;
        ::unlink(path.c_str());
    }
    ::umask(umaskBefore);
}

} // namespace
