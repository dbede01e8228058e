#include "SaveTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace ravelmark {

namespace {

// As many links as the kernel follows in one lookup before it gives ELOOP.
constexpr int kMaxLinks = 40;

// The names still to walk, the next one last. A text that ends in "/" must name a folder, so a
// "." stands for that slash: the name before it is then entered like any folder on the way.
void PushNames(std::vector<std::string>& pending, std::string_view text) {
    if (!text.empty() && text.back() == '/')
        pending.emplace_back(".");
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t slash = text.rfind('/', end - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > begin)
            pending.emplace_back(text.substr(begin, end - begin));
        if (slash == std::string_view::npos)
            break;
        end = slash;
    }
}

bool ReadLink(int folder, const std::string& name, std::string& out) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t size = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= buffer.size())
        return false;
    out.assign(buffer.data(), static_cast<std::size_t>(size));
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

bool MayFollowLink(const struct stat& folder, const struct stat& link, uid_t follower) noexcept {
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == follower || link.st_uid == folder.st_uid;
}

std::optional<SaveTarget> FindSaveTarget(std::string_view path) {
    if (path.empty())
        return std::nullopt;
    SaveTarget target;
    auto restart = [&](bool fromRoot) {
        target.folder.Reset(::open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (fromRoot) {
            target.folderPath.assign(1, '/'); // not = "/": gcc 12 warns of an overlap at -O3
        } else {
            std::vector<char> cwd(PATH_MAX);
            target.folderPath = ::getcwd(cwd.data(), cwd.size()) ? cwd.data() : ".";
        }
        return target.folder.Valid();
    };
    if (!restart(path.front() == '/'))
        return std::nullopt;

    std::vector<std::string> pending;
    PushNames(pending, path);
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name == ".")
            continue; // a path that ends here ends in a folder: the loop runs out below
        if (name == "..") {
            if (last)
                break;
            target.folder.Reset(
                ::openat(target.folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!target.folder.Valid())
                return std::nullopt;
            // The walk stands in real folders only (links are expanded), so the parent's path
            // is the text before the last slash.
            const std::size_t slash = target.folderPath.rfind('/');
            target.folderPath.resize(slash == 0 ? 1 : slash);
            continue;
        }
        struct stat st {};
        if (::fstatat(target.folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                target.name = std::move(name); // a new file, or where a dangling link points
                return target;
            }
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat folderStat {};
            std::string text;
            if (++links > kMaxLinks || ::fstat(target.folder.Get(), &folderStat) != 0 ||
                !MayFollowLink(folderStat, st, ::geteuid()) ||
                !ReadLink(target.folder.Get(), name, text))
                return std::nullopt;
            if (text.front() == '/' && !restart(true))
                return std::nullopt;
            PushNames(pending, text);
            continue;
        }
        if (last) {
            target.name = std::move(name);
            return target;
        }
        if (!S_ISDIR(st.st_mode))
            return std::nullopt;
        posix::UniqueFd next(::openat(target.folder.Get(), name.c_str(),
                                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid())
            return std::nullopt;
        target.folder = std::move(next);
        target.folderPath = JoinPath(target.folderPath, name);
    }
    return std::nullopt; // the path names a folder
}

} // namespace ravelmark
