#pragma once

// The web page's fixed parts, around the data that the writer streams between them.

#include <string_view>

namespace ravelmark {

// From the doctype to the body's empty frame: the head with the page's style and its content
// security policy (nothing is fetched, from anywhere), the header, the search box and the tree's
// empty list, which the script fills.
[[nodiscard]] std::string_view WebPageTop() noexcept;

// The script, without its tags, run at the end of the body once the data elements are parsed:
// the first part reads the data and draws the header and the tree's first two levels, the second
// answers the search. The two go one after the other into one element: the first opens the
// function whose scope both share, the second closes it.
[[nodiscard]] std::string_view WebPageTreeScript() noexcept;
// How names are shown (bidirectional controls and edge spaces made visible), between the two.
[[nodiscard]] std::string_view WebPageNamesScript() noexcept;
[[nodiscard]] std::string_view WebPageSearchScript() noexcept;

} // namespace ravelmark
