// "Save list" over an existing file keeps what belongs to the file rather than to its contents:
// the owner, the group, the mode, every hard link and the extended attributes. And what a user may
// not do stays refused: a folder they may not write in, a file they may not write.

#include "SaveFixture.h"

#include <sys/xattr.h>

#include <cstdint>
#include <cstring>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

struct Attributes {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    nlink_t links;
    bool operator==(const Attributes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Attributes& a) {
    return out << a.uid << ":" << a.gid << " " << std::oct << a.mode << std::dec << " " << a.links
               << " links";
}

Attributes AttributesOf(const std::string& path) {
    const struct stat st = LinkStat(path);
    return {st.st_uid, st.st_gid, st.st_mode, st.st_nlink};
}

class SaveOverFileTest : public SaveFixture {};

TEST_F(SaveOverFileTest, EveryHardLinkShowsTheNewListing) {
    ASSERT_EQ(::mkdir(Path("other").c_str(), 0755), 0);
    const std::string names[] = {Path("a.txt"), Path("b.txt"), Path("other/c.txt")};
    // Earlier contents longer and shorter than the listing: the file ends where the listing does.
    for (const std::string& earlier : {std::string(listing.size() * 2, 'x'), std::string("x")}) {
        for (const std::string& saved : names) {
            for (const std::string& name : names)
                ::unlink(name.c_str());
            WriteBytes(names[0], earlier);
            ASSERT_EQ(::chmod(names[0].c_str(), 0640), 0);
            ASSERT_EQ(::link(names[0].c_str(), names[1].c_str()), 0);
            ASSERT_EQ(::link(names[0].c_str(), names[2].c_str()), 0);
            const ino_t inode = LinkStat(saved).st_ino;

            EXPECT_EQ(Save(saved), "saved") << saved;
            for (const std::string& name : names) {
                EXPECT_TRUE(Holds(name, listing)) << name << " after a save to " << saved;
                EXPECT_EQ(LinkStat(name).st_ino, inode) << name;
            }
            EXPECT_EQ(AttributesOf(saved),
                      (Attributes{::geteuid(), ::getegid(), S_IFREG | 0640, 3}));
            EXPECT_EQ(Names(dir), (std::set<std::string>{"a.txt", "b.txt", "other"}));
            EXPECT_EQ(Names(Path("other")), std::set<std::string>{"c.txt"});
        }
    }
}

// The bytes of an extended attribute, or "<none>".
std::string AttributeOf(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0)
        return "<none>";
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// An access ACL as the kernel takes it in system.posix_acl_access: version 2, then entries of
// tag, permissions and id (little-endian), here the owner, one more user, the group, the mask
// and the others.
std::string AccessAcl(uid_t extraUser) {
    std::string acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    const struct {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 4, extraUser},
                   {0x04, 4, 0xFFFFFFFF},
                   {0x10, 4, 0xFFFFFFFF},
                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

// A file with extended attributes (one of the user's own, an ACL) keeps them, and its inode: it is
// written in place, as a copy would lose them.
TEST_F(SaveOverFileTest, ExtendedAttributesAndTheInodeStay) {
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"user.comment", "kept"},
        {"system.posix_acl_access", AccessAcl(::geteuid() + 4321)},
    };
    for (const auto& c : cases) {
        const std::string path = Path("list.txt");
        WriteBytes(path, "earlier");
        if (::lsetxattr(path.c_str(), c.name, c.value.data(), c.value.size(), 0) != 0) {
            ADD_FAILURE() << c.name << " cannot be set here: " << std::strerror(errno);
            continue;
        }
        const std::string before = AttributeOf(path, c.name);
        const ino_t inode = LinkStat(path).st_ino;
        EXPECT_EQ(Save(path), "saved") << c.name;
        EXPECT_TRUE(Holds(path, listing)) << c.name;
        EXPECT_EQ(LinkStat(path).st_ino, inode) << c.name;
        EXPECT_EQ(AttributeOf(path, c.name), before) << c.name;
        EXPECT_EQ(Names(dir), std::set<std::string>{"list.txt"}) << c.name;
        ::unlink(path.c_str());
    }
}

class SaveAsUsersTest : public SaveFixture {
protected:
    static void SetUpTestSuite() {
        const std::string prefix = "rvmown" + std::to_string(::getpid());
        a = MakeTestUser(prefix + "a");
        b = MakeTestUser(prefix + "b");
    }
    static void TearDownTestSuite() {
        RemoveTestUser(a);
        RemoveTestUser(b);
    }
    void SetUp() override {
        if (!a || !b)
            GTEST_SKIP() << "needs root and useradd";
        SaveFixture::SetUp();
    }
    static inline std::optional<TestUser> a, b;
};

TEST_F(SaveAsUsersTest, AFileOfAnotherUserKeepsItsOwnerGroupAndMode) {
    const TestUser root{"root", 0, 0};
    struct Case {
        const char* what;
        const TestUser& saver;
        mode_t folderMode; // the folder is the saver's, or root's when sticky
        uid_t owner;
        gid_t group;
        mode_t mode;
        nlink_t links;
    };
    const Case cases[] = {
        {"A's file saved by root", root, 0755, a->uid, a->gid, 0640, 1},
        {"A's file in B's group saved by root", root, 0755, a->uid, b->gid, 0604, 1},
        {"B's set-group-ID file in A's group saved by root", root, 0755, b->uid, a->gid, 02750, 1},
        {"a read-only file of root's saved by root", root, 0755, 0, a->gid, 0444, 1},
        {"A's hard-linked file saved by root", root, 0755, a->uid, a->gid, 0600, 2},
        // B cannot give a file to A, nor to a group that B is not in: written in place.
        {"A's file that B may write, saved by B", *b, 0755, a->uid, b->gid, 0664, 1},
        {"B's file in A's group, saved by B", *b, 0755, b->uid, a->gid, 0644, 1},
        {"A's file in a sticky shared folder, saved by B", *b, 01777, a->uid, a->gid, 0666, 1},
        {"B's own file, saved by B", *b, 0755, b->uid, b->gid, 0604, 1},
        // B's writes clear the set-user-ID bit: it is given again once the listing is written.
        {"B's own set-user-ID file, saved by B", *b, 0755, b->uid, b->gid, 04755, 1},
    };
    for (const Case& c : cases) {
        const std::string folder = Path("folder");
        const std::string path = folder + "/list.txt";
        RemoveAt(AT_FDCWD, folder.c_str());
        ASSERT_EQ(::mkdir(folder.c_str(), 0), 0);
        if ((c.folderMode & S_ISVTX) == 0) {
            ASSERT_EQ(::chown(folder.c_str(), c.saver.uid, c.saver.gid), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        WriteBytes(path, "earlier listing\r\n");
        if (c.links > 1) {
            ASSERT_EQ(::link(path.c_str(), (folder + "/second.txt").c_str()), 0);
        }
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const Attributes before = AttributesOf(path);

        const auto save = [&] { return Save(path); };
        EXPECT_EQ(c.saver.uid == 0 ? save() : RunAs(c.saver, save), "saved") << c.what;
        EXPECT_TRUE(Holds(path, listing)) << c.what;
        EXPECT_EQ(AttributesOf(path), before) << c.what;
        if (c.links > 1) {
            EXPECT_TRUE(Holds(folder + "/second.txt", listing)) << c.what;
        }
        EXPECT_EQ(Names(folder).size(), c.links) << c.what; // nothing left beside it
    }
}

TEST_F(SaveAsUsersTest, WhatTheUserMayNotWriteGivesTheCreateErrorAndStaysAsItWas) {
    // Folders: one of root's that B may only enter, one of B's own.
    const std::string roots = Path("roots");
    const std::string bs = Path("bs");
    ASSERT_EQ(::mkdir(roots.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(bs.c_str(), 0755), 0);
    ASSERT_EQ(::chown(bs.c_str(), b->uid, b->gid), 0);
    struct Case {
        const char* what;
        std::string path;
        uid_t owner; // of an earlier file at the path; -1: none
        mode_t mode;
    };
    const Case cases[] = {
        {"a new file in a folder B may not write in", roots + "/new.txt", uid_t(-1), 0},
        // B may write the file, but its temporary file would have to go in that folder.
        {"B's file in a folder B may not write in", roots + "/b.txt", b->uid, 0644},
        {"root's file in B's folder", bs + "/roots.txt", 0, 0644},
        {"A's file in B's folder", bs + "/as.txt", a->uid, 0600},
        // Written in place, the earlier contents must be read first: A's file has to stay.
        {"A's file that B may write but not read", bs + "/write-only.txt", a->uid, 0602},
    };
    for (const Case& c : cases) {
        if (c.owner != uid_t(-1)) {
            WriteBytes(c.path, "earlier listing\r\n");
            // In the owner's own group, so that "others" is what B is to A's files.
            const gid_t group = c.owner == 0 ? 0 : c.owner == a->uid ? a->gid : b->gid;
            ASSERT_EQ(::chown(c.path.c_str(), c.owner, group), 0);
            ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        }
        EXPECT_EQ(RunAs(*b, [&] { return Save(c.path); }), CreateError(c.path)) << c.what;
        if (c.owner != uid_t(-1)) {
            EXPECT_TRUE(Holds(c.path, "earlier listing\r\n")) << c.what;
        }
    }
    EXPECT_EQ(Names(roots), std::set<std::string>{"b.txt"});
    EXPECT_EQ(Names(bs), (std::set<std::string>{"roots.txt", "as.txt", "write-only.txt"}));
}

} // namespace
