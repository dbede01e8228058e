// The mount table, and the drives and network mounts that Computer and Network list from it.

#include "LinuxNamespaceTest.h"

#include "Mounts.h"

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

TEST(MountInfoTest, ParsesFieldsAndEscapes) {
    const auto mounts = ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 shared:2 - ext3 /dev/root rw\n"
        "garbage line\n"
        "37 35 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n");
    // Three lines go in and two mounts come out: a line that does not parse is dropped without
    // ending the parse, so the one after it still counts.
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].major, 98u);
    EXPECT_EQ(mounts[0].root, "/mnt1");
    // The table writes a space as the octal escape \040, which has to be decoded before the path
    // can be used.
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/with space");
    // The type is found after the lone "-", since the optional fields before it vary in number:
    // two in the first line (master:1, shared:2), none in the last.
    EXPECT_EQ(mounts[0].fsType, "ext3");
    EXPECT_EQ(mounts[0].source, "/dev/root");
    EXPECT_EQ(mounts[1].minor, 17u);
}

TEST_F(LinuxNamespaceTest, ComputerListsStorageAndNetworkListsNetworkMounts) {
    // Expected in neither list are proc, the tmpfs mounts, the squashfs image on a loop device,
    // /etc/hosts (a mount whose root is a path inside 254:0, not "/"), and /old, where mount 43
    // covers the ext4 of mount 42.
    WriteFile(options.mountInfoPath,
              "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
              "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
              "27 28 0:25 / /run rw - tmpfs tmpfs rw\n"
              "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
              "40 28 8:17 / /media/u/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
              "41 28 8:2 / /data rw shared:5 - ext4 /dev/sda2 rw\n"
              "42 28 8:3 / /old rw - ext4 /dev/sda3 rw\n"
              "43 42 0:60 / /old rw - tmpfs tmpfs rw\n"
              "44 28 0:50 / /mnt/nas rw - nfs4 server:/export rw\n"
              "45 28 0:51 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
              "46 28 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
              "47 28 254:0 /var/lib/containers/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
              "48 28 8:33 / /srv/a rw - ext4 /dev/sdc1 rw\n");
    MakeDir(options.diskByLabelDir);
    // A label is the link's own name, tied to a mount by the device name its target ends in: sdb1
    // here, /dev/sdb1 in the table. /dev/vda gets no link, so "/" shows as "File System".
    MakeLink("../../sdb1", options.diskByLabelDir + "/MYUSB");
    // Label names carry a space as \x20, unlike the table's octal form; it must show as "DATA
    // DISK".
    MakeLink("../../sda2", options.diskByLabelDir + "/DATA\\x20DISK");
    MakeLink("../../sdc1", options.diskByLabelDir + "/zip 10");

    const auto drives = [&](TRootFolder rf) {
        std::vector<std::string> out;
        const auto listed = List(Special(rf), otFolders);
        EXPECT_TRUE(listed);
        // A failed listing is reported above and then read as empty, so the test goes on to its
        // other checks.
        for (const auto& l : listed.value_or(std::vector<Listed>{}))
            out.push_back(l.display + " = " + l.item->ParsingPath() + " " +
                          Ns().IconName(*l.item, false));
        return out;
    };
    // Ordered by the names they show, as a folder's entries are (natural order, case aside),
    // not by their mount points.
    EXPECT_EQ(drives(TRootFolder::rfMyComputer),
              (std::vector<std::string>{
                  "DATA DISK = /data drive-harddisk",
                  "File System = / drive-harddisk",
                  "MYUSB = /media/u/USB STICK drive-removable-media",
                  "zip 10 = /srv/a drive-harddisk",
              }));
    // With no label to show, a network mount takes the last part of its mount point: /mnt/nas
    // becomes "nas".
    EXPECT_EQ(drives(TRootFolder::rfNetwork), (std::vector<std::string>{
                                                  "nas = /mnt/nas folder-remote",
                                                  "remote = /home/u/remote folder-remote",
                                              }));

    // Without a table the root file system is still there, and the network is empty.
    WriteFile(options.mountInfoPath, "");
    EXPECT_EQ(drives(TRootFolder::rfMyComputer),
              std::vector<std::string>{"File System = / drive-harddisk"});
    // The helper also expects the listing to succeed, so this means a list with no entries, not a
    // refusal to list.
    EXPECT_TRUE(drives(TRootFolder::rfNetwork).empty());
    EXPECT_FALSE(Ns().HasItems(Special(TRootFolder::rfNetwork), kAll));
}

} // namespace
