#pragma once

// Ctrl-C (SIGINT) and SIGTERM stop a listing: the handler only notes the signal, and the walk,
// the reads it waits for and the writing ask StopRequested() between steps and end there. A
// second signal while the first is being handled ends the program at once, should some step not
// ask in time.

namespace ravelmark::cli {

void InstallStopSignals();
// The signal that asked to stop, or 0.
[[nodiscard]] int StopSignal() noexcept;
[[nodiscard]] inline bool StopRequested() noexcept {
    return StopSignal() != 0;
}

} // namespace ravelmark::cli
