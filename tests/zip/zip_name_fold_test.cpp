// Entry names compared as the container compares them: only a-z fold.
#include "quenzil/archive/zip/zip_name_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quenzil::zip::FoldedName;
using quenzil::zip::FoldedNameKey;
using quenzil::zip::FoldedNamesEqual;

struct NamePair {
    const char* label;
    std::string a;
    std::string b;
    bool equal;
};

// Equal names must also share their folded form and key, or a look-up by key
// misses an entry that a comparison finds.
TEST(ZipNameFold, EqualExactlyWhenOnlyAsciiLettersDifferInCase) {
    const NamePair pairs[] = {
        {"letters", "Header.XML", "hEADER.xml", true},
        {"digits and punctuation", "blob_0000", "BLOB_0000", true},
        {"bytes 0x20 apart that are no letters", "a[b", "a{b", false},
        {"'@' and '`' next to the letters", "@", "`", false},
        {"UTF-8 letters stay as they are", "caf\xc3\xa9", "CAF\xc3\x89", false},
        {"Latin-1 letters stay as they are", "\xe9", "\xc9", false},
        {"zero bytes count", std::string("a\0b", 3), std::string("A\0C", 3), false},
        {"zero bytes inside equal names", std::string("a\0b", 3), std::string("A\0B", 3), true},
        {"a longer name", "name", "names", false},
        {"empty names", "", "", true},
    };
    for (const NamePair& p : pairs) {
        SCOPED_TRACE(p.label);
        EXPECT_EQ(FoldedNamesEqual(p.a, p.b), p.equal);
        EXPECT_EQ(FoldedName(p.a) == FoldedName(p.b), p.equal);
        if (p.equal) {
            EXPECT_EQ(FoldedNameKey(p.a), FoldedNameKey(p.b));
        }
    }
}

}  // namespace
