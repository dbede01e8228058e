#pragma once

// Users made for a test run (useradd), so that tests that run as root can check permissions and
// owners as someone whom file modes stop, and a way to run a piece of the test as one of them.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ravelmark::testing {

// A user made for the test run, with a group of its own.
struct TestUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Makes a user (useradd; retried, as another test may hold the password file's lock). Nothing
// when not root or when useradd fails.
inline std::optional<TestUser> MakeTestUser(const std::string& name) {
    if (::geteuid() != 0)
        return std::nullopt;
    const std::string command = "useradd -M -U -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (std::system(command.c_str()) == 0) {
            const passwd* entry = ::getpwnam(name.c_str());
            if (!entry)
                return std::nullopt;
            return TestUser{name, entry->pw_uid, entry->pw_gid};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

inline void RemoveTestUser(const std::optional<TestUser>& user) {
    if (!user)
        return;
    const std::string command = "userdel " + user->name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 10 && std::system(command.c_str()) != 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Runs `work` in a child process that has become `user` (groups, then group, then user) and
// hands back the text it returns.
inline std::string RunAs(const TestUser& user, const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result = "<cannot become " + user.name + ">";
        if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
            ::setresuid(user.uid, user.uid, user.uid) == 0)
            result = work();
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// Runs `work` as someone whom file modes stop and hands back what it returns: as root, as a user
// made for it with the given name (nothing when none can be made); otherwise as the caller.
inline std::optional<std::string> RunWhereModesStop(const std::string& userName,
                                                    const std::function<std::string()>& work) {
    if (::geteuid() != 0)
        return work();
    const auto user = MakeTestUser(userName);
    if (!user)
        return std::nullopt;
    std::string result = RunAs(*user, work);
    RemoveTestUser(user);
    return result;
}

} // namespace ravelmark::testing
