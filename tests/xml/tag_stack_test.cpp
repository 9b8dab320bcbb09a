// The tag stack against a plain stack of strings: whatever path a name takes
// (a guess, the table, or its depth's slot), every open element reads back as
// the name it was opened with.

#include "quenzil/xml/tag_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "+name" opens an element, "-" closes the innermost, "clear" closes all.
using Script = std::vector<std::u16string>;

void ExpectSame(const MTagStack& stack, const std::vector<std::u16string>& open, size_t step) {
    ASSERT_EQ(stack.size(), open.size()) << "step " << step;
    EXPECT_EQ(stack.empty(), open.empty()) << "step " << step;
    for (size_t i = 0; i < open.size(); ++i) {
        EXPECT_TRUE(stack[i] == open[i]) << "step " << step << ", depth " << i + 1;
        const std::u16string* fromTop = stack.FromTop(open.size() - 1 - i);
        ASSERT_NE(fromTop, nullptr);
        EXPECT_TRUE(*fromTop == open[i]) << "step " << step << ", depth " << i + 1;
    }
    if (!open.empty()) {
        EXPECT_TRUE(stack.back() == open.back()) << "step " << step;
    }
    EXPECT_EQ(stack.FromTop(open.size()), nullptr) << "step " << step;
}

void RunScript(const Script& script) {
    MTagStack stack;
    std::vector<std::u16string> open;
    for (size_t step = 0; step < script.size(); ++step) {
        const std::u16string& op = script[step];
        if (op == u"-") {
            stack.pop();
            if (!open.empty()) open.pop_back();
        } else if (op == u"clear") {
            stack.clear();
            open.clear();
        } else {
            const std::u16string name = op.substr(1);
            stack.push(name.c_str());
            open.push_back(name);
        }
        ExpectSame(stack, open, step);
        if (::testing::Test::HasFailure()) return;
    }
}

// Opens and closes a leaf element: "+name", "-".
void Leaf(Script& script, const std::u16string& name) {
    script.push_back(u"+" + name);
    script.push_back(u"-");
}

struct Case {
    const char* label;
    Script script;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class TagStackCase : public ::testing::TestWithParam<Case> {};

TEST_P(TagStackCase, ReadsBackWhatWasOpened) { RunScript(GetParam().script); }

Script Cycle() {
    Script s{u"+Root"};
    for (int i = 0; i < 4; ++i) {
        s.push_back(u"+Obj");
        for (const char16_t* child : {u"id", u"Name", u"Value", u"Ref"}) Leaf(s, child);
        s.push_back(u"-");
    }
    return s;
}

// The same name followed by different names in different parents: every
// guess of a successor is wrong once.
Script ChangingSuccessors() {
    Script s{u"+Root"};
    for (int i = 0; i < 3; ++i) {
        s.push_back(u"+A");
        Leaf(s, u"Name");
        Leaf(s, u"Value");
        s.push_back(u"-");
        s.push_back(u"+B");
        Leaf(s, u"Name");
        Leaf(s, u"Type");
        Leaf(s, u"Name");
        s.push_back(u"-");
    }
    return s;
}

// Names that begin alike: a match must end where the name ends.
Script Prefixes() {
    Script s{u"+Root"};
    for (const char16_t* name : {u"Name", u"Names", u"Nam", u"Name", u"N", u"Names", u"Name"}) Leaf(s, name);
    return s;
}

// Names too long for the table, at the same depth as table names and below
// an open element whose name is too long too.
Script LongNames() {
    const std::u16string longA(MTagStack::kMaxTableNameLength + 1, u'a');
    const std::u16string longB(MTagStack::kMaxTableNameLength + 7, u'b');
    Script s{u"+Root", u"+" + longA};
    for (int i = 0; i < 2; ++i) {
        Leaf(s, longB);
        Leaf(s, u"short");
        Leaf(s, longA);
        s.push_back(u"+" + longB);
        Leaf(s, longA);
        s.push_back(u"-");
    }
    return s;
}

// A long name seen after "X" at one depth, then after "X" one level up, with
// another long name opened below it: the two must not share storage.
Script LongNameOneLevelUp() {
    const std::u16string longL(MTagStack::kMaxTableNameLength + 1, u'L');
    const std::u16string longM(MTagStack::kMaxTableNameLength + 1, u'M');
    Script s{u"+Root", u"+A"};
    Leaf(s, u"X");
    Leaf(s, longL);
    s.push_back(u"-");
    Leaf(s, u"X");
    s.push_back(u"+" + longL);
    Leaf(s, longM);
    return s;
}

// More distinct names than the table holds: the later ones go to the slots,
// and the names already in the table are still found.
Script FullTable() {
    Script s{u"+Root"};
    for (size_t i = 0; i < MTagStack::kMaxTableNames + 50; ++i) {
        s.push_back(u"+p" + std::u16string(1, char16_t(u'A' + i % 26)));
        Leaf(s, u"n" + std::u16string(1, char16_t(0x4E00 + i)));
        Leaf(s, u"Name");
        s.push_back(u"-");
    }
    for (size_t i = MTagStack::kMaxTableNames - 3; i < MTagStack::kMaxTableNames + 3; ++i)
        Leaf(s, u"n" + std::u16string(1, char16_t(0x4E00 + i)));
    return s;
}

Script ClearAndReuse() {
    Script s = Cycle();
    s.push_back(u"clear");
    s.push_back(u"-");  // closing with nothing open does nothing
    Script again = Cycle();
    s.insert(s.end(), again.begin(), again.end());
    return s;
}

INSTANTIATE_TEST_SUITE_P(Scripts, TagStackCase,
                         ::testing::Values(Case{"siblings in a cycle", Cycle()},
                                           Case{"successors that change", ChangingSuccessors()},
                                           Case{"names that begin alike", Prefixes()},
                                           Case{"names too long for the table", LongNames()},
                                           Case{"a long name one level up", LongNameOneLevelUp()},
                                           Case{"more names than the table holds", FullTable()},
                                           Case{"clear, then the same document again", ClearAndReuse()}));

}  // namespace
