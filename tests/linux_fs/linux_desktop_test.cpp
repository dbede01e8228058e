// The Linux namespace's places: the desktop with its own items ahead of its directory's, the
// special folders and the user's folders they resolve to, the trash, and paths resolved to items.

#include "LinuxNamespaceTest.h"

#include "UserDirs.h"

#include <cstdlib>
#include <map>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// Follows one desktop directory from the user-dirs.dirs line that names it to three views of the
// desktop: the raw enumeration, the sorted listing and the listing of folders only. The desktop
// goes by the name "Desktop" but parses to the path of its directory, so renaming or relocating
// that directory must not change the shown name.
TEST_F(LinuxNamespaceTest, DesktopListsHomeComputerNetworkTrashThenItsDirectory) {
    MakeDir(home + "/.config");
    // Once the C++ escapes are undone the file holds $HOME/My \"Desk\", so the parser still has to
    // turn each \" into a plain quote to arrive at the directory made below.
    WriteFile(home + "/.config/user-dirs.dirs", "# written by hand\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    const std::string desk = home + "/My \"Desk\"";
    MakeDir(desk);
    MakeDir(desk + "/zeta");
    WriteFile(desk + "/alpha.txt");
    // Must stay out of every listing here, since kAll does not ask for hidden items.
    WriteFile(desk + "/.dot");
    // Lies in the home folder and not on the desktop, so it may appear only below the Home item.
    MakeDir(home + "/inside home");

    const TShellFolder& desktop = Ns().Desktop();
    EXPECT_EQ(desktop.NormalName(), "Desktop");
    EXPECT_EQ(desktop.ParsingPath(), desk);

    // The enumeration's own order, before any sort.
    auto enumerator = Ns().Enumerate(desktop, kAll);
    ASSERT_TRUE(enumerator);
    std::vector<std::uint32_t> keys;
    ItemRecord record;
    while (enumerator->Next(record))
        keys.push_back(record.key);
    enumerator.reset();
    // Guards the begin() + 4 below, which would run past the end of a shorter vector.
    ASSERT_GE(keys.size(), 4u);
    // Only the first four keys are compared: the directory's own entries come after them in
    // whatever order the file system returns them.
    EXPECT_EQ(std::vector<std::uint32_t>(keys.begin(), keys.begin() + 4),
              (std::vector<std::uint32_t>{lkHome, lkComputer, lkNetwork, lkTrash}));

    const auto listed = List(desktop, kAll);
    ASSERT_TRUE(listed);
    std::vector<std::string> shown;
    for (const auto& l : *listed)
        shown.push_back(l.display + " = " + l.item->ParsingPath());
    // The four fixed places keep their order ahead of the sorted entries. Among those, folders
    // precede files: zeta stands before alpha.txt although its name sorts later.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Home = " + home,
                         "Computer = Computer",
                         "Network = Network",
                         "Trash = Trash",
                         "zeta = " + desk + "/zeta",
                         "alpha.txt = " + desk + "/alpha.txt",
                     }));
    // The front item is Home. Its .config is hidden and missing here, and "inside home" precedes
    // "My" because case is ignored; in byte order the capital M would come first.
    EXPECT_EQ(Names(*listed->front().item, otFolders),
              (std::vector<std::string>{"inside home", "My \"Desk\""}));
    EXPECT_EQ(Names(desktop, otFolders),
              (std::vector<std::string>{"Home", "Computer", "Network", "Trash", "zeta"}));
}

TEST_F(LinuxNamespaceTest, EntriesListedUnderAFileRootAreTheDesktopDirectorysEntries) {
    // A root that cannot be opened as a folder lists the desktop's items, which the folder tree
    // then hangs under the root's own item.
    MakeDir(home + "/Desktop");
    MakeDir(home + "/Desktop/project");
    WriteFile(home + "/Desktop/project/notes.txt");
    WriteFile(root + "/tree/file.txt");
    const TShellFolder& fileRoot = Path(root + "/tree/file.txt");
    // The case under test exists only if the root has no folder of its own to list.
    ASSERT_FALSE(fileRoot.HasFolder());

    auto enumerator = Ns().Enumerate(Ns().Desktop(), kAll);
    ASSERT_TRUE(enumerator);
    ItemRecord record;
    const TShellFolder* project = nullptr;
    // The name, key and flags come from the desktop's enumerator while the parent handed to Make
    // is the file, which is the mismatch the item has to cope with.
    while (enumerator->Next(record))
        if (record.name == "project")
            project = &Make(&fileRoot, record.name, record.key, record.flags);
    enumerator.reset();
    ASSERT_NE(project, nullptr);
    // The path must come from the desktop directory; joining the name to the parent's path would
    // give tree/file.txt/project, which does not exist.
    EXPECT_EQ(project->ParsingPath(), home + "/Desktop/project");
    EXPECT_TRUE(Ns().HasItems(*project, kAll));
    EXPECT_EQ(Names(*project, kAll), std::vector<std::string>{"notes.txt"});
}

// No user-dirs.dirs is written here, so the desktop's path has to come from the fallback.
TEST_F(LinuxNamespaceTest, DesktopDirectoryDefaultsToDesktopInHome) {
    MakeDir(home + "/Desktop");
    WriteFile(home + "/Desktop/note");
    EXPECT_EQ(Ns().Desktop().ParsingPath(), home + "/Desktop");
    EXPECT_EQ(Names(Ns().Desktop(), otNonFolders), std::vector<std::string>{"note"});
}

TEST_F(LinuxNamespaceTest, SpecialFoldersResolveToTheUserAndSystemFolders) {
    MakeDir(home + "/.config");
    // The desktop has no line here and must fall back to its default, while the templates line
    // shows that an absolute path outside the home folder is accepted.
    WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                "XDG_TEMPLATES_DIR=\"" +
                                                    root + "/templates\"\n");
    const std::map<TRootFolder, std::string> folders = {
        {TRootFolder::rfDesktopDirectory, home + "/Desktop"},
        {TRootFolder::rfPersonal, home + "/Docs"},
        {TRootFolder::rfTemplates, root + "/templates"},
        {TRootFolder::rfAppData, home + "/.local/share"},
        {TRootFolder::rfPrograms, home + "/.local/share/applications"},
        {TRootFolder::rfStartMenu, home + "/.local/share/applications"},
        {TRootFolder::rfStartup, home + "/.config/autostart"},
        {TRootFolder::rfCommonPrograms, root + "/usr-share/applications"},
        {TRootFolder::rfCommonStartMenu, root + "/usr-share/applications"},
        {TRootFolder::rfCommonStartup, root + "/etc-xdg/autostart"},
        {TRootFolder::rfFonts, root + "/usr-share/fonts"},
    };
    // These are compared by key and must resolve in both rounds, as they depend on no directory
    // having been made.
    const std::map<TRootFolder, std::uint32_t> virtualFolders = {
        {TRootFolder::rfDesktop, lkDesktop},
        {TRootFolder::rfMyComputer, lkComputer},
        {TRootFolder::rfNetwork, lkNetwork},
        {TRootFolder::rfRecycleBin, lkTrash},
    };
    // Goes through every index of kRootFolderNames, so a value found in neither map is required
    // not to resolve. A special folder that gains a counterpart must therefore be added to one of
    // the maps.
    const auto check = [&](bool created) {
        for (std::size_t i = 0; i < kRootFolderNames.size(); ++i) {
            const auto rf = static_cast<TRootFolder>(i);
            const auto item = Ns().ResolveSpecialFolder(rf);
            const std::string_view name = RootFolderName(rf);
            if (const auto v = virtualFolders.find(rf); v != virtualFolders.end()) {
                ASSERT_TRUE(item) << name;
                EXPECT_EQ(item->key, v->second) << name;
            } else if (const auto f = folders.find(rf); f != folders.end() && created) {
                ASSERT_TRUE(item) << name;
                EXPECT_EQ(Make(*item).ParsingPath(), f->second) << name;
            } else {
                EXPECT_FALSE(item) << name; // no counterpart, or its folder does not exist
            }
        }
    };
    check(false);
    // Each parent is listed ahead of its children; .config is left out because it was made at the
    // start.
    for (const std::string& path :
         {home + "/Desktop", home + "/Docs", root + "/templates", home + "/.local",
          home + "/.local/share", home + "/.local/share/applications", home + "/.config/autostart",
          root + "/usr-share", root + "/usr-share/applications", root + "/etc-xdg",
          root + "/etc-xdg/autostart", root + "/usr-share/fonts"})
        MakeDir(path);
    check(true);
}

TEST(UserDirsTest, ParsesTheForms) {
    // The commented line is ignored, leading blanks are allowed, a trailing slash is dropped, a
    // relative path leaves the field empty, and \" becomes a quote.
    const UserDirs dirs = ParseUserDirs("# comment XDG_DESKTOP_DIR=\"/wrong\"\n"
                                        "  XDG_DESKTOP_DIR=\"$HOME/Bureau/\"\n"
                                        "XDG_DOCUMENTS_DIR=\"relative/not/allowed\"\n"
                                        "XDG_TEMPLATES_DIR=\"/srv/t\\\"q\"\n",
                                        "/home/u");
    EXPECT_EQ(dirs.desktop, "/home/u/Bureau");
    EXPECT_EQ(dirs.documents, "");
    EXPECT_EQ(dirs.templates, "/srv/t\"q");
    EXPECT_EQ(ParseUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u").documents, "/home/u");
}

// The parser turns "$HOME/" into the home folder itself, and the namespace takes that as switched
// off. The home folder exists, so the refusal does not come from a missing directory.
TEST_F(LinuxNamespaceTest, DisabledUserDirectoryDoesNotResolve) {
    MakeDir(home + "/.config");
    WriteFile(home + "/.config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/\"\n");
    EXPECT_FALSE(Ns().ResolveSpecialFolder(TRootFolder::rfTemplates));
}

TEST_F(LinuxNamespaceTest, ResolvePathTakesAbsolutePathsOnly) {
    const std::string dir = root + "/tree";
    // "Computer" is also the parsing path of a virtual item, and "drive:" has the look of a drive
    // name; both must be treated as plain directory names.
    MakeDir(dir + "/Computer");
    MakeDir(dir + "/drive:");
    WriteFile(dir + "/file.txt");
    // A relative text must not be found through the working directory, which holds it here.
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.c_str()), 0);

    // The directory column is the answer expected of IsDirectoryPath, which differs from mere
    // resolving: file.txt resolves but is no directory. Paths are tidied first, so
    // Computer/../drive:/ gives drive:, and /.. stays at /, which alone carries lkDrive.
    const struct {
        std::string text;
        std::optional<std::string> parsing; // nullopt: nothing resolves
        std::uint32_t key;
        bool directory;
    } cases[] = {
        {"", std::nullopt, 0, false},
        {"Computer", std::nullopt, 0, false},
        {"./Computer", std::nullopt, 0, false},
        {"drive:", std::nullopt, 0, false},
        {dir + "/missing", std::nullopt, 0, false},
        {dir + "/Computer", dir + "/Computer", lkPath, true},
        {dir + "/Computer/", dir + "/Computer", lkPath, true},
        {dir + "//Computer/./", dir + "/Computer", lkPath, true},
        {dir + "/drive:", dir + "/drive:", lkPath, true},
        {dir + "/Computer/../drive:/", dir + "/drive:", lkPath, true},
        {"/..", "/", lkDrive, true},
        {dir + "/file.txt", dir + "/file.txt", lkPath, false},
        {"/", "/", lkDrive, true},
        {"//", "/", lkDrive, true},
    };
    for (const auto& c : cases) {
        const auto item = Ns().ResolvePath(c.text);
        EXPECT_EQ(item.has_value(), c.parsing.has_value()) << c.text;
        EXPECT_EQ(IsDirectoryPath(c.text), c.directory) << c.text;
        // A mismatch was already reported above; going on would dereference an empty optional.
        if (!item || !c.parsing)
            continue;
        EXPECT_EQ(item->key, c.key) << c.text;
        EXPECT_EQ(Make(*item).ParsingPath(), *c.parsing) << c.text;
    }
    EXPECT_EQ(Path("/").NormalName(), "File System");
    EXPECT_EQ(Path(dir + "/drive:").NormalName(), "drive:");
    // The working directory belongs to the whole process, so it is put back for later tests. The
    // checks in between are EXPECTs, which carry on after a failure and let this line be reached.
    EXPECT_EQ(::chdir(previous), 0);
    // getcwd with a null buffer allocated the text with malloc.
    std::free(previous);
}

TEST_F(LinuxNamespaceTest, TrashListsTheTrashedFiles) {
    const TShellFolder& trash = Special(TRootFolder::rfRecycleBin);
    EXPECT_EQ(trash.ParsingPath(), "Trash");
    const auto empty = List(trash, kAll);
    ASSERT_TRUE(empty); // no trash directory yet: an empty trash
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(Ns().HasItems(trash, kAll));

    const std::string files = home + "/.local/share/Trash/files";
    for (const std::string& path : {home + "/.local", home + "/.local/share",
                                    home + "/.local/share/Trash", files, files + "/old dir"})
        MakeDir(path);
    WriteFile(files + "/old.txt");
    const auto listed = List(trash, kAll);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    // Trashed items show their real path under files, although the trash itself parses to just
    // "Trash".
    EXPECT_EQ((*listed)[0].item->ParsingPath(), files + "/old dir");
    EXPECT_EQ((*listed)[1].display, "old.txt");
    EXPECT_TRUE(Ns().HasSubFolders(trash));
}

} // namespace
