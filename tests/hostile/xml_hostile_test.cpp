// Hostile documents in "header.xml", read through MSAXReader::Parse: entity
// expansion, huge attributes and text, broken encodings, a document cut inside
// a character at the 4096-byte chunk boundary, and nesting far beyond
// MXMLExpat::kMaxDepth.

#include "quenzil/xml/xml_expat.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/support/le_bytes.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// Eleven entities, each l(i) naming l(i-1) ten times, so &l10; would expand to 10^10 copies of
// "lol", about 30 GB, from a document under a kilobyte.
std::string BillionLaughs() {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE kor:ProjectFile [\n <!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 10; ++i) {
        doc += " <!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    return doc + "]>\n<kor:ProjectFile><text>&l10;</text></kor:ProjectFile>";
}

// One 64 KiB entity referenced 4000 times: 256 MiB from a small document.
std::string QuadraticBlowup() {
    // The entity text appears once, and each reference costs 5 bytes, so the document is about 64
    // KiB plus 20000 bytes.
    return "<?xml version=\"1.0\"?><!DOCTYPE kor:ProjectFile [<!ENTITY big \"" + std::string(64 * 1024, 'a') +
           "\">]><kor:ProjectFile><text>" +
           [] {
               std::string refs;
               for (int i = 0; i < 4000; ++i) refs += "&big;";
               return refs;
           }() +
           "</text></kor:ProjectFile>";
}

// The byte-order mark, then text as UTF-16LE.
std::string Utf16Le(std::u16string_view text) { return "\xFF\xFE" + qtest::Utf16LeBytes(text); }

// A document with text placed so that its character at byte offset `at`
// starts exactly one byte before the 4096-byte chunk boundary.
std::string StraddlingBoundary(const std::string& character, bool complete) {
    // The opening tags take 23 bytes and 4072 x's pad the document to 4095. The character's first
    // byte is therefore the last byte of the first chunk, and the rest falls into the next chunk.
    std::string doc = "<kor:ProjectFile><text>";
    doc += std::string(4095 - doc.size(), 'x');
    // When incomplete, only the lead byte is written and the document stops there, with both
    // elements still open.
    doc += complete ? character : character.substr(0, 1);
    if (complete) doc += "</text></kor:ProjectFile>";
    return doc;
}

// outcome is the expected ParseResult.outcome name for the document.
struct DocumentCase {
    const char* what;
    std::string document;
    const char* outcome;
};

// Each document uses ProjectBytes defaults, level 0 and a deflated header, and is then read back
// from a file on disk.
TEST(XmlHostile, EachDocumentEndsTyped) {
    const DocumentCase cases[] = {
        {"billion laughs", BillionLaughs(), "MParse"},
        {"quadratic entity blowup", QuadraticBlowup(), "MParse"},
        {"invalid UTF-8", "<kor:ProjectFile><text>a\xC3\x28z</text></kor:ProjectFile>", "MParse"},
        {"overlong UTF-8", "<kor:ProjectFile><text>\xC0\xAF</text></kor:ProjectFile>", "MParse"},
        {"UTF-8 surrogate", "<kor:ProjectFile><text>\xED\xA0\x80</text></kor:ProjectFile>", "MParse"},
        {"unpaired UTF-16 surrogate", Utf16Le(u"<kor:ProjectFile><text>a\xD800z</text></kor:ProjectFile>"),
         "MParse"},
        {"reversed UTF-16 surrogate pair",
         Utf16Le(u"<kor:ProjectFile><text>\xDC00\xD800</text></kor:ProjectFile>"), "MParse"},
        {"odd number of UTF-16 bytes", Utf16Le(u"<kor:ProjectFile/>") + "x", "MParse"},
        {"ends inside a UTF-8 character at the chunk boundary", StraddlingBoundary("\xC3\xA9", false),
         "MParse"},
        {"ends inside a 4-byte character at the chunk boundary",
         StraddlingBoundary("\xF0\x9F\x98\x80", false), "MParse"},
        {"undefined entity", "<kor:ProjectFile><text>&nope;</text></kor:ProjectFile>", "MParse"},
        {"external entity is not fetched",
         "<!DOCTYPE kor:ProjectFile [<!ENTITY ext SYSTEM \"/etc/passwd\">]>"
         "<kor:ProjectFile><text>&ext;</text></kor:ProjectFile>",
         "completed"},
        {"empty document", "", "MParse"},
        {"foreign root", "<other/>", "MNotAKorProjectFile"},
    };
    for (const DocumentCase& c : cases) {
        const hostile::ParseResult result = hostile::ParseProjectBytes(hostile::ProjectBytes(c.document));
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        // The external entity case also checks that the reference added no text: the single text
        // element came back empty.
        if (std::string(c.what) == "external entity is not fetched") {
            ASSERT_EQ(result.texts.size(), 1u);
            EXPECT_EQ(result.texts[0], u"");
        }
    }
}

TEST(XmlHostile, CharacterAcrossTheChunkBoundaryArrivesWhole) {
    const struct {
        const char* what;
        std::string character;
        std::u16string expected;
    } cases[] = {
        {"2-byte UTF-8", "\xC3\xA9", u"\u00E9"},
        {"3-byte UTF-8", "\xE2\x82\xAC", u"\u20AC"},
        {"4-byte UTF-8", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        // Both writer levels 0 and 1 are tried, so the character must arrive whole whichever way
        // the header bytes were written.
        for (int level : {0, 1}) {
            const hostile::ParseResult result = hostile::ParseProjectBytes(
                hostile::ProjectBytes(StraddlingBoundary(c.character, true), level));
            ASSERT_EQ(result.outcome, "completed") << c.what;
            ASSERT_EQ(result.texts.size(), 1u);
            // The expected text is the 4072 padding x's followed by the one decoded character.
            EXPECT_EQ(result.texts[0], std::u16string(4095 - 23, u'x') + c.expected) << c.what;
        }
    }
    // A UTF-16 surrogate pair whose halves lie in two chunks.
    std::u16string text = u"<kor:ProjectFile><text>";
    // fill = 2047 - 1 - 23 = 2023. With the 2-byte mark, the pair begins at 2 + 2 × (23 + 2023) =
    // 4094, so its high half ends the first chunk and its low half starts the next.
    const size_t fill = (4096 - 2) / 2 - 1 - text.size();  // the pair starts at byte 4094
    text += std::u16string(fill, u'y') + u"\U0001F600</text></kor:ProjectFile>";
    const hostile::ParseResult result = hostile::ParseProjectBytes(hostile::ProjectBytes(Utf16Le(text)));
    ASSERT_EQ(result.outcome, "completed");
    ASSERT_EQ(result.texts.size(), 1u);
    EXPECT_EQ(result.texts[0], std::u16string(fill, u'y') + u"\U0001F600");
}

// The 16 MiB attribute alone spans 4096 chunks of 4096 bytes.
TEST(XmlHostile, HugeAttributesAndTextRuns) {
    const std::string attribute =
        "<kor:ProjectFile><a v=\"" + std::string(16 * kMiB, 'v') + "\"/></kor:ProjectFile>";
    EXPECT_EQ(hostile::ParseProjectBytes(hostile::ProjectBytes(attribute)).outcome, "completed");

    // Within the text limit, a long text run reaches its handler whole.
    const std::string text =
        "<kor:ProjectFile><text>" + std::string(8 * kMiB, 't') + "</text></kor:ProjectFile>";
    const hostile::ParseResult result = hostile::ParseProjectBytes(hostile::ProjectBytes(text));
    ASSERT_EQ(result.outcome, "completed");
    ASSERT_EQ(result.texts.size(), 1u);
    // Sizes count UTF-16 code units, and each 't' is one unit, so 8 MiB of bytes gives 8 Mi units.
    EXPECT_EQ(result.texts[0].size(), 8 * kMiB);

    // A name of a million characters is taken as it is.
    const std::string name(kMiB, 'n');
    EXPECT_EQ(hostile::ParseProjectBytes(
                  hostile::ProjectBytes("<kor:ProjectFile><" + name + "/></kor:ProjectFile>"))
                  .outcome,
              "completed");
}

TEST(XmlHostile, MillionNestedElementsEndAtTheDepthLimit) {
    std::string doc = "<kor:ProjectFile>";
    // Each level takes 3 bytes to open and 4 to close, so 8 per level covers the 7 MB plus the
    // root tags.
    doc.reserve(8 * 1000000 + 64);
    for (int i = 0; i < 1000000; ++i) doc += "<e>";
    for (int i = 0; i < 1000000; ++i) doc += "</e>";
    doc += "</kor:ProjectFile>";
    const std::string file = hostile::ProjectBytes(doc);
    // Peak figures never fall, so freeing the source text first lets the parse reuse that memory
    // instead of raising the peak on top of it.
    doc.clear();
    doc.shrink_to_fit();
    const size_t before = hostile::PeakRssBytes();
    const hostile::ParseResult result = hostile::ParseProjectBytes(file);
    // The rise also covers ParseProjectBytes writing the file, and the 64 MiB bound below applies
    // to all of it.
    const size_t grown = hostile::PeakRssBytes() - before;
    std::cout << "1,000,000 nested elements: " << file.size() / 1024 << " KiB file, peak memory +"
              << grown / kMiB << " MiB\n";
    EXPECT_EQ(result.outcome, "MParse");
    // Every element up to the limit was handed to the handler, none beyond.
    EXPECT_EQ(result.elements, size_t(MXMLExpat::kMaxDepth) - 1);
    EXPECT_LT(grown, 64 * kMiB);
}

}  // namespace
