#pragma once

// The web page's fixed parts, around the data that the writer streams between them.

#include <string_view>

namespace ravelmark {

// From the doctype to the body's empty frame: the head with the page's style and its content
// security policy (nothing is fetched, from anywhere), the header, the search box and the tree's
// empty list, which the script fills.
[[nodiscard]] std::string_view WebPageTop() noexcept;

// The script, without its tags, run at the end of the body once the data elements are parsed:
// it reads the data, draws the header and the tree's first two levels, and answers the search.
[[nodiscard]] std::string_view WebPageScript() noexcept;

} // namespace ravelmark
