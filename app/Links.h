#pragma once

// The built-in addresses and the credit line that both windows' credit links and the main
// window's pictures hand to the desktop.

namespace ravelmark {

inline constexpr const char* kContactAddress = "mailto:ilse.varden@example.org";
inline constexpr const char* kContactSubject = "RE: Ravelmark";
inline constexpr const char* kContactBody = "";

// Image1: an open-source operating system's site; Image2: a file-sharing service; Image3: a web
// browser maker's download page.
inline constexpr const char* kImage1Address = "https://www.debian.org";
inline constexpr const char* kImage2Address = "https://www.dropbox.com";
inline constexpr const char* kImage3Address = "https://vivaldi.com/download/";

// The credit links' caption as designed: a blank, the year, a blank and the author's name. Each
// window's FormCreate puts the sign U+00A9 in front of it.
inline constexpr const char* kCreditCaption = " 2004 Ilse Varden";

} // namespace ravelmark
