#pragma once

// How the web page carries text as data: every name, path and label goes into the page inside
// a JSON string in a <script type="application/json"> element, which the page's script reads
// and shows as text. Such a string can neither end its element nor be anything but well-formed
// JSON in ASCII, whatever bytes it was made from.

#include <string>
#include <string_view>

namespace ravelmark {

// Appends `bytes` as the characters of a JSON string, without quotes: text to show, so control
// bytes (below 0x20, and 0x7F) are "?" as in the pane's names, and ill-formed UTF-8 is U+FFFD,
// one for each maximal ill-formed part, as a browser's UTF-8 decoder reads it.
//
// Every character past ASCII is a \u escape: a page all in ASCII is read by the browser's HTML
// parser about twice as fast as one with other characters (Chromium keeps such text 8-bit), and
// parsing is most of the time a large page takes to open. "<", ">" and "&" are \u escapes too,
// so that neither "</script" nor "<!--" can appear in the element.
void AppendPageText(std::string& out, std::string_view bytes);

// The same between quotes: a JSON string.
void AppendPageTextString(std::string& out, std::string_view bytes);

} // namespace ravelmark
