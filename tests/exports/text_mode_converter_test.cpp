/*
 * Tests TextModeConverter, which turns bytes in a given code page into UTF-16 while making each LF
 * a CR LF. Input goes through Convert in any number of blocks, and Finish writes out whatever a
 * block boundary held back. The table cases run with no cut, with every single cut and with
 * one-byte blocks, and each run must give the same output. A lone LF gains a CR, CR LF stays one
 * pair, a lone CR stays, and invalid or incomplete UTF-8 becomes U+FFFD.
 */
#include "quenzil/exports/text_mode_converter.h"
#include "quenzil/platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quenzil::platform::kCodePageUtf8;
using quenzil::platform::kCodePageWindows1252;

// Feeds the input up to the first cut, then each span between consecutive cuts, then the rest, and
// finally calls Finish. Cuts must be ascending and no greater than the input's size. A cut at 0 or
// at the end yields an empty block, which must change nothing.
std::u16string ConvertInPieces(uint32_t codePage, const std::string& input, const std::vector<size_t>& cuts) {
    quenzil::TextModeConverter converter(codePage);
    std::u16string out;
    size_t at = 0;
    for (size_t cut : cuts) {
        converter.Convert(std::string_view(input).substr(at, cut - at), &out);
        at = cut;
    }
    converter.Convert(std::string_view(input).substr(at), &out);
    converter.Finish(&out);
    return out;
}

struct Case {
    const char* what;
    uint32_t codePage;
    std::string input;
    std::u16string output;
};

// "CR CR LF" and "CR LF LF" show that only an LF without a CR before it gains one. "UTF-8 cut by
// CR" shows an incomplete sequence ended by CR becoming a single U+FFFD before the line end. NUL
// and Ctrl-Z are converted like any other character.
const Case kCases[] = {
    {"empty", kCodePageWindows1252, "", u""},
    {"CR LF folds, LF expands", kCodePageWindows1252, "A\r\nB", u"A\r\nB"},
    {"lone LF gains CR", kCodePageWindows1252, "A\nB\n", u"A\r\nB\r\n"},
    {"lone CR stays", kCodePageWindows1252, "A\rB", u"A\rB"},
    {"CR CR LF", kCodePageWindows1252, "\r\r\n", u"\r\r\n"},
    {"CR LF LF", kCodePageWindows1252, "\r\n\n", u"\r\n\r\n"},
    {"final CR", kCodePageWindows1252, "A\r", u"A\r"},
    {"NUL and what follows", kCodePageWindows1252, std::string("A\0B", 3), std::u16string(u"A\0B", 3)},
    {"Ctrl-Z passes through", kCodePageWindows1252,
     "A\x1A"
     "B\r\n",
     u"A\x1A"
     u"B\r\n"},
    {"high bytes", kCodePageWindows1252, "\x80\x81\x9F\xE9\xFF", u"\u20AC\u0081\u0178\u00E9\u00FF"},
    {"UTF-8 two bytes", kCodePageUtf8, "caf\xC3\xA9\n", u"caf\u00E9\r\n"},
    {"UTF-8 three bytes", kCodePageUtf8, "\xE2\x82\xAC\r\n\xE2\x82\xAC", u"\u20AC\r\n\u20AC"},
    {"UTF-8 four bytes", kCodePageUtf8, "\xF0\x9F\x98\x80!", u"\U0001F600!"},
    {"UTF-8 cut by CR", kCodePageUtf8, "\xE2\x82\r\nx", u"\uFFFD\r\nx"},
    {"UTF-8 incomplete at end", kCodePageUtf8, "a\xC3", u"a\uFFFD"},
    {"UTF-8 invalid byte", kCodePageUtf8,
     "a\xFF"
     "b",
     u"a\uFFFD"
     u"b"},
};

// Every way of cutting the input in two, and byte by byte, gives the text of
// the whole input: CR LF pairs and multi-byte characters cut by a block
// boundary are handled as if they were not cut.
TEST(TextModeConverter, OutputDoesNotDependOnWhereBlocksEnd) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConvertInPieces(c.codePage, c.input, {}), c.output);
        // cut runs from 0 up to the size inclusive, so an empty first block and an empty last
        // block are both tried.
        for (size_t cut = 0; cut <= c.input.size(); ++cut)
            EXPECT_EQ(ConvertInPieces(c.codePage, c.input, {cut}), c.output) << "cut at " << cut;
        std::vector<size_t> everyByte;
        // Cuts at 1 to size - 1 give one-byte blocks. For an empty or one-byte input the list is
        // empty, which repeats the uncut run.
        for (size_t i = 1; i < c.input.size(); ++i) everyByte.push_back(i);
        EXPECT_EQ(ConvertInPieces(c.codePage, c.input, everyByte), c.output);
    }
}

// A double-byte character cut by a block boundary converts whole too.
TEST(TextModeConverter, DoubleByteCharactersStayWhole) {
    const uint32_t kShiftJis = 932;
    // Without a converter for 932 the test stops here instead of comparing.
    ASSERT_TRUE(quenzil::platform::IsCodePageSupported(kShiftJis)) << "no converter for 932";
    const std::string input = "a\x82\xA0\r\n\x88\x9F";  // a, HIRAGANA A, CR LF, a kanji
    const std::u16string output = u"a\u3042\r\n\u4E9C";
    for (size_t cut = 0; cut <= input.size(); ++cut)
        EXPECT_EQ(ConvertInPieces(kShiftJis, input, {cut}), output) << "cut at " << cut;
}

// The first Finish turns the held-back 0xC3 into U+FFFD and starts over, so the later 0xA9 is not
// joined to it and becomes a U+FFFD of its own. The trailing CR is still written, at the second
// Finish.
TEST(TextModeConverter, FinishStartsAFreshStream) {
    quenzil::TextModeConverter converter(kCodePageUtf8);
    std::u16string out;
    converter.Convert("x\xC3", &out);
    converter.Finish(&out);
    converter.Convert("\xA9\r", &out);
    converter.Finish(&out);
    EXPECT_EQ(out, u"x\uFFFD\uFFFD\r");
}

}  // namespace
