#include "StopSignals.h"

#include <signal.h>
#include <unistd.h>

namespace ravelmark::cli {

namespace {

volatile sig_atomic_t g_stop = 0;

extern "C" void NoteStop(int signal) {
    if (g_stop != 0)
        _exit(128 + g_stop);
    g_stop = signal;
}

} // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write blocked on a full pipe or a slow terminal returns EINTR, so the
    // writer sees the stop too.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe shows as EPIPE from write; the writer then ends as SIGPIPE would have ended
    // it, once nothing is left half done.
    signal(SIGPIPE, SIG_IGN);
}

int StopSignal() noexcept {
    return g_stop;
}

} // namespace ravelmark::cli
