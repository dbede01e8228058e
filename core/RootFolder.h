#pragma once

// The 23 special-folder names a root designator may hold, in their fixed order.

#include <array>
#include <optional>
#include <string_view>

namespace ravelmark {

enum class TRootFolder {
    rfDesktop,
    rfMyComputer,
    rfNetwork,
    rfRecycleBin,
    rfAppData,
    rfCommonDesktopDirectory,
    rfCommonPrograms,
    rfCommonStartMenu,
    rfCommonStartup,
    rfControlPanel,
    rfDesktopDirectory,
    rfFavorites,
    rfFonts,
    rfInternet,
    rfPersonal,
    rfPrinters,
    rfPrintHood,
    rfPrograms,
    rfRecent,
    rfSendTo,
    rfStartMenu,
    rfStartup,
    rfTemplates,
};

inline constexpr std::array<std::string_view, 23> kRootFolderNames = {
    "rfDesktop",        "rfMyComputer",       "rfNetwork",
    "rfRecycleBin",     "rfAppData",          "rfCommonDesktopDirectory",
    "rfCommonPrograms", "rfCommonStartMenu",  "rfCommonStartup",
    "rfControlPanel",   "rfDesktopDirectory", "rfFavorites",
    "rfFonts",          "rfInternet",         "rfPersonal",
    "rfPrinters",       "rfPrintHood",        "rfPrograms",
    "rfRecent",         "rfSendTo",           "rfStartMenu",
    "rfStartup",        "rfTemplates",
};

// Equal without regard to the case of ASCII letters: same length, letter for letter.
[[nodiscard]] bool SameTextAscii(std::string_view a, std::string_view b) noexcept;

// The special folder a designator names, matched without regard to ASCII case.
[[nodiscard]] std::optional<TRootFolder> RootFolderFromName(std::string_view designator) noexcept;

[[nodiscard]] constexpr std::string_view RootFolderName(TRootFolder rf) noexcept {
    return kRootFolderNames[static_cast<std::size_t>(rf)];
}

} // namespace ravelmark
