/*
 * Builds messages in memory and sends them out with write(2), past any stdio buffer. Complain
 * passes both of its parts through AppendShown, since either may carry a file name, then hands
 * WriteAll the whole line at once.
 */
#include "ProgramText.h"

#include "ListOptions.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ravelmark::cli {

namespace {

// UTF-8 continuation bytes have the bit form 10xxxxxx.
bool IsContinuation(unsigned char c) noexcept {
    return (c & 0xC0) == 0x80;
}

} // namespace

void AppendShown(std::string& out, std::string_view text, std::size_t columns) {
    // Where each character starts; a stray continuation byte counts as a character of its own.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i])) || i == 0 ||
            i - starts.back() >= 4)
            starts.push_back(i);
    std::size_t from = 0;
    // Ten characters in 8 columns become "..." and the last five, from starts[10 - 5] on.
    if (starts.size() > columns) {
        if (columns < 3)
            return;
        out.append("...");
        from = starts[starts.size() - (columns - 3)];
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // The stop handlers are installed without SA_RESTART, so a signal can interrupt this
            // write; the message is still finished.
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Complain(std::string_view what, std::string_view why) {
    std::string line(kProgramName);
    line.append(": ");
    AppendShown(line, what);
    line.append(": ");
    AppendShown(line, why);
    line.push_back('\n');
    (void)WriteAll(2, line);
}

} // namespace ravelmark::cli
