#include "quenzil/platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quenzil::platform::kCodePageUtf8;
using quenzil::platform::kCodePageWindows1252;

TEST(CodePage, Windows1252MapsEveryByteLikeTheSystem) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    } cases[] = {{0x41, u'A'},   {0x00, 0x0000}, {0x80, 0x20AC}, {0x81, 0x0081},
                 {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
                 {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const auto& c : cases) {
        std::string in(1, char(c.byte));
        EXPECT_EQ(quenzil::platform::MultiByteToWide(kCodePageWindows1252, in), std::u16string(1, c.unit))
            << int(c.byte);
        EXPECT_EQ(quenzil::platform::WideToMultiByte(kCodePageWindows1252, std::u16string(1, c.unit)), in);
    }
    EXPECT_EQ(quenzil::platform::WideToMultiByte(kCodePageWindows1252, u"\u4E2D"), "?");
}

TEST(CodePage, Utf8ReplacesInvalidSequencesInsteadOfFailing) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},
        {"\xE2\x82x", u"\uFFFDx"},      // truncated sequence is one replacement
        {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong form
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(quenzil::platform::MultiByteToWide(kCodePageUtf8, c.in), c.out);
    // An encoded surrogate is invalid. How many replacements it gives is the
    // system converter's choice on Windows; elsewhere each byte is one.
    std::u16string surrogate = quenzil::platform::MultiByteToWide(kCodePageUtf8, "\xED\xA0\x80");
#if defined(_WIN32)
    EXPECT_FALSE(surrogate.empty());
    EXPECT_EQ(surrogate.find_first_not_of(u'\uFFFD'), std::u16string::npos);
#else
    EXPECT_EQ(surrogate, u"\uFFFD\uFFFD\uFFFD");
#endif
    EXPECT_EQ(quenzil::platform::WideToMultiByte(kCodePageUtf8, u"\U0001F600\u00E9"),
              "\xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(quenzil::platform::WideToMultiByte(kCodePageUtf8, std::u16string(1, char16_t(0xD800))),
              "\xEF\xBF\xBD");
}

TEST(CodePage, CompleteCharacterPrefixStopsBeforeACutCharacter) {
    struct Case {
        uint32_t codePage;
        std::string in;
        size_t prefix;
    } cases[] = {
        {kCodePageUtf8, "ab", 2},
        {kCodePageUtf8, "a\xC3", 1},
        {kCodePageUtf8, "a\xE2\x82", 1},
        {kCodePageUtf8, "a\xE2\x82\xAC", 4},
        {kCodePageUtf8, "a\xF0\x9F\x98", 1},
        {kCodePageUtf8, "a\xFF", 2},
        {kCodePageUtf8, "", 0},
        {kCodePageWindows1252, "a\xC3", 2},
        {932, "a\x82", 1},
        {932, "a\x82\xA0", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quenzil::platform::CompleteCharacterPrefix(c.codePage, c.in), c.prefix)
            << c.codePage << " " << c.in.size();
}

TEST(CodePage, AnsiAndThreadAnsiResolve) {
    uint32_t saved = quenzil::platform::SetAnsiCodePage(kCodePageWindows1252);
    EXPECT_EQ(quenzil::platform::ResolveCodePage(quenzil::platform::kCodePageAnsi), kCodePageWindows1252);
    EXPECT_EQ(quenzil::platform::ResolveCodePage(quenzil::platform::kCodePageThreadAnsi),
              kCodePageWindows1252);
    quenzil::platform::SetThreadAnsiCodePage(kCodePageUtf8);
    EXPECT_EQ(quenzil::platform::ResolveCodePage(quenzil::platform::kCodePageThreadAnsi), kCodePageUtf8);
    EXPECT_EQ(quenzil::platform::ResolveCodePage(quenzil::platform::kCodePageAnsi), kCodePageWindows1252);
    quenzil::platform::SetThreadAnsiCodePage(0);
    quenzil::platform::SetAnsiCodePage(saved);
}

// The form that narrows into a caller's string gives what the returning one
// gives, whatever the string held before (longer, shorter, not ASCII).
TEST(CodePage, NarrowingIntoAStringReplacesWhatItHeld) {
    struct Case {
        uint32_t codePage;
        std::u16string text;
    };
    const Case cases[] = {
        {kCodePageUtf8, u"data_00001"}, {kCodePageUtf8, u"d\u00e4ta\U0001F600"},
        {kCodePageUtf8, u""},           {kCodePageWindows1252, u"data_\u20AC\u4E2D"},
        {932, u"\u3042 and \u3042"},
    };
    for (const Case& c : cases) {
        for (const std::string before : {"", "x", "a much longer text than any of the cases \xC3\xA9"}) {
            std::string out = before;
            quenzil::platform::WideToMultiByte(c.codePage, c.text, out);
            EXPECT_EQ(out, quenzil::platform::WideToMultiByte(c.codePage, c.text))
                << "code page " << c.codePage << ", held \"" << before << "\"";
        }
    }
}

TEST(CodePage, OtherCodePagesGoThroughTheSystemConverter) {
    EXPECT_TRUE(quenzil::platform::IsCodePageSupported(932));
    EXPECT_EQ(quenzil::platform::MultiByteToWide(932, "\x82\xA0"), u"\u3042");
    EXPECT_EQ(quenzil::platform::WideToMultiByte(932, u"\u3042"), "\x82\xA0");
    EXPECT_FALSE(quenzil::platform::IsCodePageSupported(4242));
}

}  // namespace

namespace {

// The code pages a Windows system can have as its ANSI code page.
const uint32_t kAnsiCodePages[] = {874,  932,  936,  949,  950,  1250, 1251, 1252,
                                   1253, 1254, 1255, 1256, 1257, 1258, 65001};

// Input for a code page: text of letters from many scripts (Latin, Greek,
// Cyrillic, Hebrew with points, Arabic, Thai, Vietnamese marks, kana, Hangul,
// CJK) in pseudo-random order, written in the code page, so that multi-byte
// characters and letters with their marks fall on every block boundary. What
// the code page cannot hold becomes its default character. The bytes are text
// the code page defines: how a converter treats undefined byte pairs differs
// between systems and is no concern of block-wise decoding.
std::string SampleBytes(uint32_t codePage) {
    static const char16_t kLetters[] =
        u"abcXYZ019 \u00E9\u00FC\u00DF\u0151\u03B1\u03A9\u0436\u0416"
        u"\u05D0\u05B8\u05E9\u05C1\u0628\u064E\u0E01\u0E34\u0301\u0323"
        u"\u01B0\u3042\u30AB\uAC00\uD55C\u4E2D\u6587\u20AC";
    std::u16string text;
    unsigned state = codePage;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        text.push_back(kLetters[(state >> 16) % (sizeof kLetters / sizeof kLetters[0] - 1)]);
    }
    return quenzil::platform::WideToMultiByte(codePage, text) + "\nxyz";
}

std::u16string DecodeInBlocks(uint32_t codePage, const std::string& bytes, size_t block) {
    quenzil::platform::CodePageDecoder decoder(codePage);
    std::u16string out;
    for (size_t at = 0; at < bytes.size(); at += block)
        decoder.Decode(std::string_view(bytes).substr(at, block), &out);
    decoder.Finish(&out);
    return out;
}

// Every ANSI code page the system's converter offers: nothing is lost at the
// end of a conversion (the last character of a code page that holds letters
// back for marks that may follow), and a stream decoded block by block, the
// converter's state carried on, equals the whole input decoded at once.
TEST(CodePage, StreamsDecodeLikeOnePassInEveryAnsiCodePage) {
    int tested = 0;
    for (uint32_t codePage : kAnsiCodePages) {
        if (!quenzil::platform::IsCodePageSupported(codePage)) continue;
        ++tested;
        SCOPED_TRACE(codePage);
        EXPECT_EQ(quenzil::platform::MultiByteToWide(codePage, "abc"), u"abc");
        const std::string bytes = SampleBytes(codePage);
        const std::u16string whole = quenzil::platform::MultiByteToWide(codePage, bytes);
        EXPECT_EQ(whole.substr(whole.size() - 4), u"\nxyz");
        for (size_t block : {1, 2, 3, 7, 64, 4096}) {
            EXPECT_EQ(DecodeInBlocks(codePage, bytes, block), whole) << "blocks of " << block;
        }
        // Finish starts a new stream.
        quenzil::platform::CodePageDecoder decoder(codePage);
        std::u16string out;
        decoder.Decode("ab", &out);
        decoder.Finish(&out);
        decoder.Decode("c", &out);
        decoder.Finish(&out);
        EXPECT_EQ(out, u"abc");
    }
    EXPECT_GE(tested, 2);
}

// The two stateful code pages, with a letter and its mark on either side of a
// block boundary: the pair comes out as the one-pass conversion gives it.
TEST(CodePage, StatefulCodePagesCombineAcrossBlocks) {
    struct Case {
        uint32_t codePage;
        std::string bytes;
    };
    const Case cases[] = {
        {1258, "abc"},          {1258, "a\xEC"},  // a, combining acute accent
        {1258, "Vi\xEA\xD2t"},                    // e with circumflex, combining tilde
        {1255, "\xE0\xC8\xE1"},                   // alef, patah, bet
        {1255, "\xF9\xD1\xC4"},                   // shin, shin dot, qamats
    };
    for (const Case& c : cases) {
        if (!quenzil::platform::IsCodePageSupported(c.codePage)) continue;
        SCOPED_TRACE(c.codePage);
        const std::u16string whole = quenzil::platform::MultiByteToWide(c.codePage, c.bytes);
        EXPECT_EQ(whole.empty(), false);
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            quenzil::platform::CodePageDecoder decoder(c.codePage);
            std::u16string out;
            decoder.Decode(c.bytes.substr(0, split), &out);
            decoder.Decode(c.bytes.substr(split), &out);
            decoder.Finish(&out);
            EXPECT_EQ(out, whole) << "split at " << split;
        }
    }
}

}  // namespace
