// Order of the steps, and why: the output file is made first (a path where nothing can be saved
// fails before a long walk); then the folder's directory test, the walk, the naming of the
// folders it could not read, and the writing. Every wait on the file system runs on a reader
// thread and polls for Ctrl-C and SIGTERM, so a mount that does not answer never holds the
// command past them; a stop unwinds to here, where the unfinished save drops its temporary file.

#include "ListCommand.h"

#include "DetailsReader.h"
#include "Exceptions.h"
#include "FolderTree.h"
#include "LinuxNamespace.h"
#include "ListRules.h"
#include "ListingSave.h"
#include "PathCheck.h"
#include "ProgramText.h"
#include "ProgressLine.h"
#include "StopSignals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace ravelmark::cli {

namespace {

// A relative FOLDER names a folder below the working directory, as on any command line; the
// namespace then folds "." and ".." by text, as the shell does.
std::string AbsolutePath(const std::string& folder) {
    if (folder.front() == '/')
        return folder;
    std::string path;
    for (std::size_t size = 256;; size *= 2) {
        path.resize(size);
        if (getcwd(path.data(), size) != nullptr) {
            path.resize(std::strlen(path.c_str()));
            break;
        }
        if (errno != ERANGE)
            throw std::system_error(errno, std::generic_category());
    }
    if (path.back() != '/')
        path.push_back('/');
    return path + folder;
}

// The listing on standard output, written in blocks as it is made.
class StandardOutput {
public:
    void Append(std::string_view bytes) {
        if (StopRequested())
            throw EStopped("stopped");
        block_.append(bytes);
        if (block_.size() >= kBlock)
            Flush();
    }
    void Flush() {
        std::string_view rest = block_;
        while (!rest.empty()) {
            // A reader that stopped reading blocks the write; the wait for room checks for a
            // stop every tenth of a second, so a signal that came just before it is seen too.
            pollfd room{1, POLLOUT, 0};
            while (::poll(&room, 1, 100) == 0 || (room.revents == 0 && errno == EINTR))
                if (StopRequested())
                    throw EStopped("stopped");
            if (StopRequested())
                throw EStopped("stopped");
            const ssize_t n = ::write(1, rest.data(), rest.size());
            if (n >= 0) {
                rest.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (errno == EINTR) {
                if (StopRequested())
                    throw EStopped("stopped");
                continue;
            }
            if (errno == EPIPE)
                throw ClosedOutput();
            throw std::system_error(errno, std::generic_category());
        }
        block_.clear();
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::string block_;
};

std::string ErrorText(int error) {
    return std::strerror(error);
}

} // namespace

int RunList(const ListOptions& options) {
    ProgressLine progress;
    const FolderTree* walked = nullptr; // while the walk's tree lives
    std::size_t listed = 0;             // items listed when stopped
    bool showProgress = true;
    // The stop, counted while the tree is still there to count.
    const auto stopIfAsked = [&] {
        if (!StopRequested())
            return;
        if (walked != nullptr)
            listed = walked->NodeCount();
        throw EStopped("stopped");
    };
    // Asked by every wait on a reader thread: the stop, and the progress while nothing else
    // draws it.
    const auto poll = [&] {
        stopIfAsked();
        if (showProgress && progress.Due())
            progress.Show(walked != nullptr ? walked->NodeCount() : 0, {});
    };
    const auto complain = [&](std::string_view what, std::string_view why) {
        progress.Erase();
        Complain(what, why);
    };

    std::optional<ListingFileSave> save;
    try {
        if (options.output) {
            try {
                save.emplace(*options.output);
            } catch (const EFCreateError&) {
                complain(*options.output, "cannot create the file");
                return kExitFailed;
            }
        }
        const std::string path = AbsolutePath(options.folder);
        FolderErrors folderErrors;
        if (!IsDirectoryPathAwaited(path, poll)) {
            const int why = folderErrors.Of(path, poll);
            complain(options.folder, why != 0 ? ErrorText(why) : "cannot be listed");
            return kExitFailed;
        }

        LinuxNamespace ns;
        ns.SetWhileWaiting(poll);
        FolderTree tree(ns);
        walked = &tree;
        // Gone with the tree, also when a stop unwinds past it.
        struct Forget {
            const FolderTree*& walked;
            ~Forget() { walked = nullptr; }
        } forget{walked};
        const TShellObjectTypes types = otFolders | otNonFolders | (options.all ? otHidden : 0);
        const std::int32_t depth = options.depth;
        const std::string& mask = options.filter;
        std::string scratch;
        tree.SetObjectTypes(types);
        tree.OnExpanding = [depth](FolderTree& sender, NodeId node, bool& allow) {
            if (!ListExpands(sender.Level(node), depth))
                allow = false;
        };
        tree.OnAddFolder = [&](FolderTree&, const TShellFolder& item, bool& canAdd) {
            canAdd = ListAdmits(item, mask, scratch);
        };
        std::string folderPath;
        tree.OnProgress = [&](FolderTree& sender, const TShellFolder& folder) {
            stopIfAsked();
            if (progress.Due()) {
                folder.GetName(NameKind::Parsing, folderPath);
                progress.Show(sender.NodeCount(), folderPath);
            }
        };
        {
            // As the drop does: the walk runs with drawing suspended, and the namespace reads
            // ahead what the rules will list.
            const FolderTree::DrawingSuspension suspension(tree);
            tree.SetWalkPlan(ListWalkPlan(depth, mask, types));
            try {
                tree.SetRoot(path);
                tree.Loaded();
            } catch (const EInvalidPath&) {
                const int why = folderErrors.Of(path, poll);
                complain(options.folder, why != 0 ? ErrorText(why) : "cannot be listed");
                return kExitFailed;
            }
            tree.ExpandAll();
            tree.SetWalkPlan(std::nullopt);
        }
        listed = tree.NodeCount();

        // The folders the walk could not read, as it found them: each is named, and the
        // listing stays as the window's (its forms but the plain one tell them too).
        bool unreadable = false;
        for (NodeId node = tree.TopNode(); node != kNoNode; node = tree.NextInPreOrder(node)) {
            const FolderRead read = tree.ReadState(node);
            if (read != FolderRead::kError && read != FolderRead::kVanished &&
                read != FolderRead::kNoAnswer)
                continue;
            tree.Item(node).GetName(NameKind::Parsing, folderPath);
            complain(folderPath, read == FolderRead::kError      ? ErrorText(tree.ReadDetail(node))
                                 : read == FolderRead::kVanished ? std::string("vanished")
                                                                 : std::string("no answer"));
            unreadable = true;
        }

        ListingContext context;
        if (tree.TopNode() != kNoNode)
            context.rootPath = tree.Item(tree.TopNode()).ParsingPath();
        context.depth = depth > 0 ? static_cast<std::uint32_t>(depth) : 0;
        context.filter = mask;
        context.hiddenListed = options.all;
        StampListingDate(context);
        std::optional<DetailsReader> reader;
        DetailsSource details;
        if (InfoOf(options.form).needsDetails) {
            reader.emplace(poll);
            details = [&](const FolderTree& t, std::span<const NodeId> nodes,
                          std::span<ItemDetails> out) { reader->Read(t, nodes, out); };
        }

        if (save) {
            WriteListingForm(tree, options.form, context, details, [&](std::string_view bytes) {
                stopIfAsked();
                save->Append(bytes);
            });
            try {
                // A save into the same folder that was killed while writing a file in place left
                // that file's earlier contents in a backup: said, as the window says it.
                for (const InterruptedSave& earlier : save->Commit())
                    complain(earlier.target, "an earlier save was interrupted; its earlier "
                                             "contents are in " +
                                                 earlier.backup);
            } catch (const EStreamError&) {
                complain(*options.output,
                         save->KeptPath().empty()
                             ? std::string("cannot write the file")
                             : "cannot write the file; its earlier contents are in " +
                                   save->KeptPath());
                return kExitFailed;
            }
        } else {
            // The progress line and the listing would share a terminal: no line from here on.
            progress.Erase();
            showProgress = isatty(1) != 1;
            StandardOutput out;
            try {
                WriteListingForm(tree, options.form, context, details,
                                 [&](std::string_view bytes) { out.Append(bytes); });
                out.Flush();
            } catch (const std::system_error& e) {
                complain("standard output", ErrorText(e.code().value()));
                return kExitFailed;
            }
        }
        return unreadable ? kExitFailed : kExitListed;
    } catch (const EStopped&) {
        save.reset(); // the earlier file stays as it was
        const std::string count =
            "stopped after " + std::to_string(listed) + (listed == 1 ? " item" : " items");
        if (options.output)
            complain(count, *options.output + " was left as it was");
        else
            complain("the listing is incomplete", count);
        return 128 + StopSignal();
    }
}

} // namespace ravelmark::cli
