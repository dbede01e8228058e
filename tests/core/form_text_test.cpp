// What the forms share in writing text: ill-formed UTF-8 replaced as Python replaces it, names as
// the pane shows them, and ISO 8601 dates from plain arithmetic on days.

#include "FormText.h"
#include "ListingFormsTest.h"

#include <cstring>
#include <ctime>
#include <limits>
#include <random>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

std::string Utf8Of(std::string_view bytes) {
    std::string out;
    AppendUtf8(out, bytes);
    return out;
}

std::string ShownOf(std::string_view bytes) {
    std::string out;
    AppendShownText(out, bytes);
    return out;
}

std::string Iso(std::int64_t seconds, std::int32_t offset) {
    std::string out;
    AppendIso8601(out, seconds, offset);
    return out;
}

#define FFFD "\xEF\xBF\xBD"

TEST(FormTextTest, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xE0\xA0\x80\xF4\x8F\xBF\xBF", "\xE0\xA0\x80\xF4\x8F\xBF\xBF"}, // U+0800, U+10FFFF
        {"\xE2\x82x", FFFD "x"},                                          // a sequence cut short
        {"a\xC3", "a" FFFD},                                              // cut short by the end
        {"\xF0\x9F\x98", FFFD},                    // three of four bytes: one subpart
        {"\xC0\xAF", FFFD FFFD},                   // overlong: no valid start
        {"\xE0\x80\xAF", FFFD FFFD FFFD},          // overlong three-byte form
        {"\xED\xA0\x80", FFFD FFFD FFFD},          // a surrogate
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD}, // above U+10FFFF
        {"\xF0\x80\x80\x80", FFFD FFFD FFFD FFFD},
        {"\x80\xBF", FFFD FFFD}, // continuation bytes alone
        {"\xFF\xFE", FFFD FFFD},
        {FFFD " kept", FFFD " kept"},
        {"\t\n\x7F\xC2\x85", "\t\n\x7F\xC2\x85"}, // controls kept
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(Utf8Of(in), expected) << Hex(in);
}

TEST(FormTextTest, ShownTextHasEveryControlCharacterAsAQuestionMark) {
    const std::pair<std::string, std::string> cases[] = {
        {"tab\there", "tab?here"},
        {std::string("\x00\x01\x1F", 3), "???"},
        {"del\x7F", "del?"},
        {"c1 \xC2\x80\xC2\x85\xC2\x9F", "c1 ???"},
        {"nbsp\xC2\xA0 and \xC2\xA9", "nbsp\xC2\xA0 and \xC2\xA9"}, // U+00A0, U+00A9 stay
        {"bad\xFF\x0A", "bad" FFFD "?"},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(ShownOf(in), expected) << Hex(in);
}

// Python replaces ill-formed UTF-8 as Unicode recommends; any bytes give the same text here.
TEST(FormTextTest, ReplacementMatchesPythonsOnRandomBytes) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.Made());
    std::mt19937 random(20261217);
    // Mostly the bytes that start or continue sequences, so that most strings go wrong somewhere.
    const std::string alphabet = "a\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED"
                                 "\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF";
    std::vector<std::string> inputs;
    std::string lines;
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(1 + random() % 8, ' ');
        for (char& c : bytes)
            c = alphabet[random() % alphabet.size()];
        inputs.push_back(bytes);
        lines += Hex(bytes) + "\n";
    }
    scratch.Save("bytes.hex", lines);
    const std::vector<std::string> python = scratch.ReadBack("utf8", "bytes.hex");
    ASSERT_EQ(python.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(Hex(Utf8Of(inputs[i])), python[i]) << Hex(inputs[i]);
        // The copy's own way to the same bytes, also where ASCII around the input goes over
        // eight bytes at a time.
        for (const std::size_t pad : {0u, 7u, 8u, 13u}) {
            const std::string padded = std::string(pad, 'a') + inputs[i] + std::string(pad, 'z');
            std::string copied(ValidUtf8Size(padded), '\0');
            EXPECT_EQ(CopyValidUtf8(padded, copied.data()), copied.data() + copied.size());
            EXPECT_EQ(Hex(copied),
                      Hex(std::string(pad, 'a')) + python[i] + Hex(std::string(pad, 'z')))
                << Hex(padded);
        }
    }
}

// The spreadsheet's form of the same local time: the ISO text without its offset, a blank for "T".
TEST(FormTextTest, Iso8601AndTheSpreadsheetsTimeGiveTheLocalTime) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t seconds;
        std::int32_t offset;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00+00:00"},
        {1797519789, 3600, "2026-12-17T16:03:09+01:00"},
        {1797519789, -19800, "2026-12-17T09:33:09-05:30"},
        {-1, 0, "1969-12-31T23:59:59+00:00"},
        {-1234567890, 20700, "1930-11-18T06:13:30+05:45"},
        {951782400, 0, "2000-02-29T00:00:00+00:00"},
        {951868799, -60, "2000-02-29T23:58:59-00:01"},
        {4102444800, 36000, "2100-01-01T10:00:00+10:00"},
        // Seconds of an offset are dropped from the offset and the time alike.
        {0, 1172, "1970-01-01T00:19:00+00:19"},
        {0, -37, "1970-01-01T00:00:00+00:00"},
        {-62135596800, 0, "0001-01-01T00:00:00+00:00"},
        {253402300799, 0, "9999-12-31T23:59:59+00:00"},
        {-62167219200, 0, "0000-01-01T00:00:00+00:00"},
        {-62167219201, 0, "-0001-12-31T23:59:59+00:00"},
        {253402300800, 0, "+10000-01-01T00:00:00+00:00"},
        {kMax, 0, "+292277026596-12-04T15:30:07+00:00"},
        {kMin, 0, "-292277022657-01-27T08:29:52+00:00"},
        {kMax, 50400, "+292277026596-12-05T05:30:07+14:00"},
        {kMin, -43200, "-292277022657-01-26T20:29:52-12:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Iso(c.seconds, c.offset), c.expected) << c.seconds << " " << c.offset;
        std::string local(c.expected, std::strlen(c.expected) - 6); // "+hh:mm" off
        local[local.find('T')] = ' ';
        std::string spreadsheet;
        AppendSpreadsheetTime(spreadsheet, c.seconds, c.offset);
        EXPECT_EQ(spreadsheet, local) << c.seconds << " " << c.offset;
    }
}

// The calendar arithmetic against the C library's (in the test only: the core asks no library
// about time) over the years 0000-9999.
TEST(FormTextTest, Iso8601AgreesWithGmtimeOverTenThousandYears) {
    std::mt19937_64 random(17);
    std::uniform_int_distribution<std::int64_t> seconds(-62167219200 + 86400, 253402300799 - 86400);
    std::uniform_int_distribution<std::int32_t> offsets(-14 * 3600, 14 * 3600);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t s = seconds(random);
        const std::int32_t offset = offsets(random);
        const std::int32_t minutes = offset / 60;
        const std::time_t local = static_cast<std::time_t>(s + minutes * 60);
        std::tm tm{};
        ASSERT_NE(::gmtime_r(&local, &tm), nullptr);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                      tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec, minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                      std::abs(minutes) % 60);
        ASSERT_EQ(Iso(s, offset), expected) << s << " " << offset;
    }
}

} // namespace
