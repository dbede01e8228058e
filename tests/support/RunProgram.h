#pragma once

// Runs a program to its end, as a shell would, without one: the arguments go as they are.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ravelmark::testing {

// The program's exit status; -1 when it did not exit (a signal ended it), 127 when it could not
// be started. With `outputPath`, its standard output goes to that file, made anew (126 when it
// cannot be).
inline int RunProgram(const std::vector<std::string>& argv,
                      const std::string& outputPath = std::string()) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!outputPath.empty()) {
            const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
                ::_exit(126);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ravelmark::testing
