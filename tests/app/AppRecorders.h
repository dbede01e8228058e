#pragma once

// Recorders that the window tests put in place of the modal boxes and of the desktop's execute
// service.

#include "MessageBoxes.h"
#include "ShellExecute.h"

#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravelmark::testing {

// Records every box instead of showing it, for as long as it lives.
class BoxRecorder {
public:
    BoxRecorder()
        : previous_(ReplaceBoxPresenter([this](const BoxRequest& box) { boxes.push_back(box); })) {}
    ~BoxRecorder() { ReplaceBoxPresenter(std::move(previous_)); }
    Q_DISABLE_COPY_MOVE(BoxRecorder)

    std::vector<BoxRequest> boxes;

private:
    BoxPresenter previous_;
};

// One request as the execute service received it; a null text pointer is kept apart from an
// empty text.
struct ShellRequest {
    QWidget* owner = nullptr;
    std::optional<std::string> operation;
    std::optional<std::string> file;
    std::optional<std::string> parameters;
    std::optional<std::string> directory;
    int showCommand = 0;
};

inline std::optional<std::string> TextOrNull(const char* text) {
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// Records every request to the execute service instead of starting anything.
class ShellRecorder {
public:
    ShellRecorder()
        : previous_(ReplaceShellExecute([this](QWidget* owner, const char* operation,
                                               const char* file, const char* parameters,
                                               const char* directory, int showCommand) {
              requests.push_back({owner, TextOrNull(operation), TextOrNull(file),
                                  TextOrNull(parameters), TextOrNull(directory), showCommand});
          })) {}
    ~ShellRecorder() { ReplaceShellExecute(std::move(previous_)); }
    Q_DISABLE_COPY_MOVE(ShellRecorder)

    std::vector<ShellRequest> requests;

private:
    ShellExecuteOperation previous_;
};

} // namespace ravelmark::testing
