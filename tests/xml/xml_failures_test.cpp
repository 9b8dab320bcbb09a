// How MXMLExpat ends a parse: rejected documents, exceptions from handlers,
// hostile nesting and entity expansion. Every way out releases the parser.

#include "quenzil/errors/sax_error.h"
#include "tests/xml/event_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

using Events = std::vector<std::string>;

struct MalformedCase {
    const char* label;
    std::u16string doc;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

const MalformedCase kMalformedCases[] = {
    MalformedCase{"Truncated", u"<a><b>1</b>"},
    MalformedCase{"TruncatedInTag", u"<a><b"},
    MalformedCase{"Mismatched", u"<a></b>"},
    MalformedCase{"TwoRoots", u"<a/><b/>"},
    MalformedCase{"NoElement", u"just text"},
    MalformedCase{"OnlyWhiteSpace", u"   "},
    MalformedCase{"UndefinedEntity", u"<a>&foo;</a>"},
    MalformedCase{"InvalidCharReference", u"<a>&#0;</a>"},
    MalformedCase{"NulCharacter", std::u16string(u"<a>\0</a>", 8)},
    MalformedCase{"LoneSurrogate", u"<a>\xD800</a>"},
    MalformedCase{"DuplicateAttribute", u"<a x='1' x='2'/>"},
    // The text is handed over as UTF-16; a declaration claiming UTF-8
    // contradicts it.
    MalformedCase{"DeclaredWrongEncoding", u"<?xml version='1.0' encoding='UTF-8'?><a/>"},
};

// Read whole and fed in pieces of a few bytes: a fault must be found wherever
// the pieces split it.
class XmlMalformedString : public ::testing::TestWithParam<std::tuple<MalformedCase, std::size_t>> {};

TEST_P(XmlMalformedString, ThrowsParseAndReleasesParser) {
    const auto& [c, chunk] = GetParam();
    xmltest::EventRecorder recorder;
    try {
        if (chunk == xmltest::kWholeDocument) {
            recorder.ParseString(c.doc);
        } else {
            recorder.ParseChunks(xmltest::Bytes(c.doc), chunk);
        }
        ADD_FAILURE() << "no exception";
    } catch (const MSAXError::MParse& e) {
        EXPECT_EQ(e.code, 528u);
    }
    EXPECT_FALSE(recorder.HoldsParser());
}

INSTANTIATE_TEST_SUITE_P(Documents, XmlMalformedString,
                         ::testing::Combine(::testing::ValuesIn(kMalformedCases),
                                            ::testing::ValuesIn(xmltest::kChunkSizes)),
                         [](const auto& info) { return xmltest::ChunkedName(info.param); });

struct PositionCase {
    const char* label;
    std::u16string doc;
    uint64_t line;
    uint64_t column;
    std::string reason;
};

// A rejected document tells where and why, as Expat saw it; a sound parse
// afterwards clears it.
TEST(XmlFailures, TheLastFailureHasLineColumnAndReason) {
    const PositionCase cases[] = {
        {"mismatched end tag", u"<a>\n  <b></c>\n</a>", 2, 8, "mismatched tag"},
        {"cut short", u"<a>\n<b>", 2, 4, "no element found"},
        {"undefined entity", u"<a>&foo;</a>", 1, 4, "undefined entity"},
        {"two roots", u"<a/><b/>", 1, 5, "junk after document element"},
    };
    for (const PositionCase& c : cases) {
        xmltest::EventRecorder recorder;
        EXPECT_THROW(recorder.ParseString(c.doc), MSAXError::MParse) << c.label;
        MXMLExpat::MParseFailure failure;
        ASSERT_TRUE(recorder.GetParseFailure(failure)) << c.label;
        EXPECT_EQ(failure.line, c.line) << c.label;
        EXPECT_EQ(failure.column, c.column) << c.label;
        EXPECT_EQ(failure.reason, c.reason) << c.label;
        EXPECT_TRUE(recorder.ParseString(u"<a/>"));
        EXPECT_FALSE(recorder.GetParseFailure(failure)) << c.label;
    }
}

// The events before the error are delivered; none after it.
TEST(XmlFailures, EventsBeforeTheErrorAreDelivered) {
    xmltest::EventRecorder recorder;
    EXPECT_THROW(recorder.ParseString(u"<a><b>1</b><c></a>"), MSAXError::MParse);
    const Events expected{"tag a text='' at=a<", "tag b text='1' at=b<a", "end b at=b<a"};
    EXPECT_EQ(recorder.events, expected);
}

struct StopCase {
    const char* label;
    std::u16string doc;
    std::string throwAt;  // the recorded event after which the handler throws
    std::u16string tag;   // expected tag of the MStopParsing
    Events expected;      // events recorded up to and including the throw
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class XmlStopParsing : public ::testing::TestWithParam<StopCase> {};

TEST_P(XmlStopParsing, FillsInnermostTagAndStopsEvents) {
    const StopCase& c = GetParam();
    xmltest::EventRecorder recorder;
    recorder.thrower = [&](const std::string& event) {
        if (event == c.throwAt) {
            throw MSAXError::MStopParsing(u"halt", 9);
        }
    };
    try {
        recorder.ParseString(c.doc);
        ADD_FAILURE() << "no exception";
    } catch (const MSAXError::MStopParsing& e) {
        EXPECT_EQ(e.tag, c.tag);
        EXPECT_EQ(e.message, u"halt");
        EXPECT_EQ(e.code, 9u);
    }
    EXPECT_EQ(recorder.events, c.expected);
    EXPECT_FALSE(recorder.HoldsParser());
}

INSTANTIATE_TEST_SUITE_P(
    Throws, XmlStopParsing,
    ::testing::Values(
        StopCase{"AtLeaf",
                 u"<a><b/></a>",
                 "tag b text='' at=b<a",
                 u"b",
                 {"tag a text='' at=a<", "tag b text='' at=b<a"}},
        // a's event comes at the start tag of b, before b is open.
        StopCase{
            "AtParentBeforeChildOpens", u"<a><b/></a>", "tag a text='' at=a<", u"a", {"tag a text='' at=a<"}},
        StopCase{"AtEndTag",
                 u"<a><b/></a>",
                 "end b at=b<a",
                 u"b",
                 {"tag a text='' at=a<", "tag b text='' at=b<a", "end b at=b<a"}},
        StopCase{"AtRootEnd", u"<a/>", "end a at=a<", u"a", {"tag a text='' at=a<", "end a at=a<"}},
        // Expat still has the end of <b/> and the rest of the buffer to report;
        // none of it reaches the handler after the throw.
        StopCase{"LaterCallbacksIgnored",
                 u"<a><b/><c/><d>x</d></a>",
                 "tag b text='' at=b<a",
                 u"b",
                 {"tag a text='' at=a<", "tag b text='' at=b<a"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A type derived from MStopParsing gets its tag filled as well and keeps its type.
TEST(XmlFailures, DerivedStopParsingKeepsItsType) {
    xmltest::EventRecorder recorder;
    recorder.thrower = [](const std::string& event) {
        if (event.rfind("tag b", 0) == 0) {
            throw MSAXError::MSAXIncompatibleVersion(u"old", 700);
        }
    };
    try {
        recorder.ParseString(u"<a><b/></a>");
        ADD_FAILURE() << "no exception";
    } catch (const MSAXError::MSAXIncompatibleVersion& e) {
        EXPECT_EQ(e.tag, u"b");
        EXPECT_EQ(e.message, u"old");
    }
}

// Anything else a handler throws passes unchanged, with the parser released
// and no further event.
TEST(XmlFailures, OtherExceptionsPassUnchanged) {
    xmltest::EventRecorder recorder;
    recorder.thrower = [](const std::string& event) {
        if (event.rfind("tag b", 0) == 0) throw std::runtime_error("handler failed");
    };
    try {
        recorder.ParseString(u"<a><b/><c/></a>");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_EQ(recorder.events.back(), "tag b text='' at=b<a");
    EXPECT_FALSE(recorder.HoldsParser());

    recorder.events.clear();
    recorder.thrower = [](const std::string& event) {
        if (event.rfind("end a", 0) == 0) throw 42;
    };
    EXPECT_THROW(recorder.ParseString(u"<a/>"), int);
    EXPECT_FALSE(recorder.HoldsParser());

    // A handler's MParse is its own, not Expat's; it passes as well.
    recorder.thrower = [](const std::string&) { throw MSAXError::MNotAKorProjectFile(); };
    EXPECT_THROW(recorder.ParseString(u"<a/>"), MSAXError::MNotAKorProjectFile);
}

// A parse that failed leaves its state behind; the next parse starts clean.
TEST(XmlFailures, NextParseStartsClean) {
    xmltest::EventRecorder recorder;
    EXPECT_THROW(recorder.ParseString(u"<x><y><z>t"), MSAXError::MParse);
    EXPECT_EQ(recorder.Depth(), 3u);  // state at the point of failure
    recorder.events.clear();
    EXPECT_TRUE(recorder.ParseString(u"<a>1</a>"));
    const Events expected{"tag a text='1' at=a<", "end a at=a<"};
    EXPECT_EQ(recorder.events, expected);

    recorder.thrower = [](const std::string&) { throw std::runtime_error("x"); };
    EXPECT_THROW(recorder.ParseString(u"<a/>"), std::runtime_error);
    recorder.thrower = nullptr;
    recorder.events.clear();
    EXPECT_TRUE(recorder.ParseString(u"<b/>"));  // the captured exception is gone
    EXPECT_EQ(recorder.events.size(), 2u);
}

std::u16string Nested(std::size_t depth, bool closed) {
    std::u16string doc;
    doc.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i) doc += u"<a>";
    if (closed) {
        for (std::size_t i = 0; i < depth; ++i) doc += u"</a>";
    }
    return doc;
}

TEST(XmlFailures, NestingUpToTheCapIsAccepted) {
    xmltest::EventRecorder recorder;
    recorder.skip = {"*"};
    EXPECT_TRUE(recorder.ParseString(Nested(MXMLExpat::kMaxDepth, true)));
    EXPECT_EQ(recorder.events.size(), 1u + MXMLExpat::kMaxDepth);
}

TEST(XmlFailures, NestingBeyondTheCapIsAParseError) {
    xmltest::EventRecorder recorder;
    recorder.skip = {"*"};
    EXPECT_THROW(recorder.ParseString(Nested(MXMLExpat::kMaxDepth + 1, true)), MSAXError::MParse);
    EXPECT_FALSE(recorder.HoldsParser());
    EXPECT_EQ(recorder.Depth(), static_cast<std::size_t>(MXMLExpat::kMaxDepth));
}

TEST(XmlFailures, MillionNestedElementsEndCleanly) {
    MXMLExpat plain;
    EXPECT_THROW(plain.ParseString(Nested(1000000, false)), MSAXError::MParse);
}

// Expat's amplification limit must stay on: nested entity expansion ends the
// parse before the text grows without bound.
TEST(XmlFailures, EntityExpansionBombIsAParseError) {
    std::u16string doc = u"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e0 'aaaaaaaaaaaaaaaa'>";
    for (int i = 1; i <= 12; ++i) {
        const std::u16string prev = u"&e" + qtest::Widen(std::to_string(i - 1)) + u";";
        std::u16string value;
        for (int k = 0; k < 10; ++k) value += prev;
        doc += u"<!ENTITY e" + qtest::Widen(std::to_string(i)) + u" '" + value + u"'>";
    }
    doc += u"]><r>&e12;</r>";
    MXMLExpat plain;
    EXPECT_THROW(plain.ParseString(doc), MSAXError::MParse);
}

// Feeds a document through the parser's own buffer, as the reader does.
class InPlaceFeeder : public xmltest::EventRecorder {
public:
    void Start() { _CreateParser(); }
    // Copies bytes into a buffer of length asked of the parser and parses
    // count of them.
    void Feed(const std::string& bytes, int length, int count, bool isFinal) {
        char* buffer = _GetParseBuffer(length);
        std::copy(bytes.begin(), bytes.end(), buffer);
        _ParseInPlace(count, isFinal);
    }
    void AskBuffer(int length) { _GetParseBuffer(length); }
};

// When the parser refuses its buffer, the MParse still tells where the
// parse stood and why.
TEST(XmlFailures, RefusedParseBufferHasLineColumnAndReason) {
    struct Case {
        const char* label;
        std::u16string before;  // parsed first
        bool finished;          // as the final block
        int length;             // then asked of the parser
        uint64_t line, column;
        std::string reason;
    };
    const Case cases[] = {
        {"beyond the memory budget", u"<a>\n<b>", false, 1 << 30, 2, 4, "out of memory"},
        {"after the final block", u"<a>\n<b/></a>", true, 4096, 2, 9, "parsing finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InPlaceFeeder feeder;
        feeder.Start();
        const std::string bytes = xmltest::Bytes(c.before);
        feeder.Feed(bytes, int(bytes.size()), int(bytes.size()), c.finished);
        EXPECT_THROW(feeder.AskBuffer(c.length), MSAXError::MParse);
        MXMLExpat::MParseFailure failure;
        ASSERT_TRUE(feeder.GetParseFailure(failure));
        EXPECT_EQ(failure.line, c.line);
        EXPECT_EQ(failure.column, c.column);
        EXPECT_EQ(failure.reason, c.reason);
    }
}

// A count handed to Expat with the buffer it gave must lie within that
// buffer: Expat would read past it otherwise. Each bad count is refused
// before Expat sees it, and a good one still parses.
TEST(XmlFailures, ParseBufferCountsOutsideTheBufferAreRefused) {
    class InPlace : public MXMLExpat {
    public:
        void Feed(const std::string& bytes, int count, bool getBuffer = true) {
            _CreateParser();
            if (getBuffer) std::copy(bytes.begin(), bytes.end(), _GetParseBuffer(int(bytes.size())));
            _ParseInPlace(count, true);
        }
    };
    const std::string doc = "<a>1</a>";
    const struct {
        const char* label;
        int count;
        bool getBuffer;
    } refused[] = {
        {"negative", -1, true}, {"past the end", int(doc.size()) + 1, true}, {"no buffer", 1, false}};
    for (const auto& c : refused) {
        InPlace parser;
        EXPECT_THROW(parser.Feed(doc, c.count, c.getBuffer), MSAXError::MParse) << c.label;
        MXMLExpat::MParseFailure failure;
        ASSERT_TRUE(parser.GetParseFailure(failure)) << c.label;
        EXPECT_EQ(failure.reason, "a block count outside the parse buffer") << c.label;
    }
    InPlace parser;
    EXPECT_NO_THROW(parser.Feed(doc, int(doc.size())));
}

}  // namespace
