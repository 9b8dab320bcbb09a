#pragma once
// Where a point of an XML document lies, found by a light scan of the text
// that arrives in blocks: in character data, inside a tag, a comment, a
// processing instruction, a declaration or a CDATA section. It is enough for
// `pack` to write a placeholder's value the way its place needs it; the
// document's own check finds what is not well-formed.

#include <string>
#include <string_view>

namespace quenzil::cli {

class MarkupContext {
public:
    // Moves past text, which continues what was fed before.
    void Feed(std::string_view text);
    // True at a point inside a CDATA section, where text is taken as written
    // and no reference is read.
    bool InCData() const { return _state == State::kCData; }

private:
    enum class State { kText, kOpen, kTag, kDeclaration, kComment, kCData, kInstruction };
    State _state = State::kText;
    std::string _open;  // "<..." read while it is not yet known what it opens
    char _quote = 0;    // the quote of the attribute value being read, or 0
    int _depth = 0;     // '[' nesting inside a declaration
    int _run = 0;       // closing characters in a row: '-', ']' or '?'
};

}  // namespace quenzil::cli
