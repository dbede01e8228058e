// ravelmark-list: the list pane's listing from a terminal, a script or a server, without Qt.

#include "ListCommand.h"
#include "ListOptions.h"
#include "ProgramText.h"
#include "StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <exception>
#include <string>

#ifndef RAVELMARK_VERSION
#error "the build gives the version"
#endif

using namespace ravelmark::cli;

int main(int argc, char** argv) {
    // The collation of names follows the user's locale, as in the window.
    std::setlocale(LC_ALL, "");
    InstallStopSignals();
    ListOptions options;
    try {
        options = ParseListOptions(argc, argv);
    } catch (const UsageError& e) {
        Complain(e.Subject(), e.what());
        (void)WriteAll(2, "Try 'ravelmark-list --help' for more information.\n");
        return kExitUsage;
    }
    switch (options.action) {
    case ListOptions::Action::kHelp:
        return WriteAll(1, HelpText()) ? kExitListed : kExitFailed;
    case ListOptions::Action::kVersion:
        return WriteAll(1, std::string(kProgramName) + " " RAVELMARK_VERSION "\n") ? kExitListed
                                                                                   : kExitFailed;
    case ListOptions::Action::kList:
        break;
    }
    try {
        const int status = RunList(options);
        // A stopped listing ends here and now: a read it abandoned may still sleep in a mount
        // that never answers, and nothing run at exit (a leak check that suspends every thread,
        // say) may wait for it. Everything was written with write(2); nothing is buffered.
        if (status >= 128)
            _exit(status);
        return status;
    } catch (const ClosedOutput&) {
        // Ended as a write to a closed pipe ends a program that does not catch it.
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
        return 128 + SIGPIPE;
    } catch (const std::exception& e) {
        Complain(options.folder, e.what());
        return kExitFailed;
    }
}
