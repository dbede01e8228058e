// The web page form's text: what it writes stays data whatever a name holds, and it reaches the
// sink in pieces as the nodes come. What a browser shows of it: web_page_browser_test.cpp.

#include "WebPageData.h"
#include "WebPageTest.h"

#include <algorithm>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

TEST(WebPageDataTest, JsonStringsAreAsciiThatCannotEndTheirElement) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const std::string fffd = "\\ufffd";
    const Case cases[] = {
        {"plain.txt", "\"plain.txt\""},
        {"", "\"\""},
        {"say \"hi\" \\ back", "\"say \\\"hi\\\" \\\\ back\""},
        {"</script><img src=x onerror=alert(1)>",
         "\"\\u003c/script\\u003e\\u003cimg src=x onerror=alert(1)\\u003e\""},
        {"<!--<script>", "\"\\u003c!--\\u003cscript\\u003e\""},
        {"a & b", "\"a \\u0026 b\""},
        // Text as the pane shows it: control bytes as "?", so a name holds no line break.
        {std::string("nul\0tab\tlf\ncr\rdel\x7F", 18), "\"nul?tab?lf?cr?del?\""},
        // Past ASCII: UTF-16 escapes, a pair of surrogates past U+FFFF.
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\\u00e9 \\u20ac \\ud83d\\ude00\""},
        {"\xC2\x80\xEF\xBF\xBF\xE2\x80\xA8", "\"\\u0080\\uffff\\u2028\""},
        {"\xF4\x8F\xBF\xBF", "\"\\udbff\\udfff\""}, // U+10FFFF, the last
        // Ill-formed: one U+FFFD for each maximal part that could have begun a sequence.
        {"bad\xFF", "\"bad" + fffd + "\""},
        {"\xC3", "\"" + fffd + "\""},
        {"\xE2\x82", "\"" + fffd + "\""},
        {"\xE2\x82"
         "A",
         "\"" + fffd + "A\""},
        {"\xE2\x82\"", "\"" + fffd + "\\\"\""}, // the quote after it is not swallowed
        {"\xF0\x9F\x98", "\"" + fffd + "\""},
        {"\x80\xBF", "\"" + fffd + fffd + "\""},                       // lone continuation bytes
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},                       // overlong "/"
        {"\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},            // overlong, three bytes
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},            // a surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""}, // past U+10FFFF
        {"\xF5\x80", "\"" + fffd + fffd + "\""},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendPageTextString(out, c.bytes);
        EXPECT_EQ(out, "x" + c.json) << "bytes: " << c.bytes;
    }
}

TEST_F(WebPageTest, PageComesInPiecesAndOnlyItsOwnTagsEndItsScripts) {
    // Enough nodes that the page passes its buffer many times over.
    const auto many = ns.AddFolder(ns.Find("/home/u/listed"), "many");
    for (int k = 0; k < 20000; ++k)
        ns.AddFile(many, kHostile + std::to_string(k));
    tree.ResolveRoot();
    tree.ExpandAll();
    ASSERT_GT(tree.NodeCount(), 20000u);

    std::vector<std::string> pieces;
    const std::string page = Page(tree, &pieces);
    EXPECT_GT(pieces.size(), 10u);
    for (const auto& piece : pieces)
        EXPECT_LE(piece.size(), 2u * 64 * 1024);

    EXPECT_TRUE(
        page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
    // All in ASCII, whatever the names.
    EXPECT_EQ(std::count_if(page.begin(), page.end(), [](char c) { return (c & 0x80) != 0; }), 0);
    // The data elements and the script, each closed once: no name closes one, nor holds "<".
    const std::size_t scripts = Count(page, "<script");
    EXPECT_EQ(Count(page, "</script"), scripts);
    const std::size_t blocks = Count(page, "<script type=\"application/json\" class=\"rm-nodes\">");
    EXPECT_EQ(scripts, blocks + 3); // the facts, the totals and the page's script
    EXPECT_GT(blocks, 10u);
    std::size_t dataElements = 0;
    for (auto at = page.find("<script type=\"application/json\""); at != std::string::npos;
         at = page.find("<script type=\"application/json\"", at + 1)) {
        const auto from = page.find('>', at) + 1;
        EXPECT_EQ(page.substr(from, page.find("</script>", from) - from).find('<'),
                  std::string::npos);
        ++dataElements;
    }
    EXPECT_EQ(dataElements, blocks + 2);
    // Nothing is fetched: no address anywhere.
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
}

} // namespace
