/*
 * Tracks, across blocks, what kind of markup the next fed byte falls in, using a small state
 * machine. After '<' it gathers characters in _open until they settle on a comment, a CDATA
 * section, a processing instruction, a declaration or a tag. Tags and declarations end at a '>'
 * outside quotes, and declarations also only outside '[' nesting. The other three end at their run
 * of closing characters followed by '>'.
 */
#include "tools/cli/markup_context.h"

namespace quenzil::cli {
namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCDataOpen = "<![CDATA[";

bool IsPrefixOf(std::string_view prefix, std::string_view whole) {
    // True when whole starts with prefix. When prefix is longer than whole, the substring is all
    // of whole, which is too short to match, so the result is false.
    return whole.substr(0, prefix.size()) == prefix;
}

}  // namespace

void MarkupContext::Feed(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        switch (_state) {
            case State::kText: {
                const size_t open = text.find('<', i);
                // In character data only '<' matters, so the rest of the block is skipped.
                if (open == std::string_view::npos) return;
                _state = State::kOpen;
                _open = "<";
                i = open + 1;
                break;
            }
            case State::kOpen:
                // Most marks open a tag: known from the first character.
                if (_open.size() == 1 && text[i] != '!' && text[i] != '?') {
                    _state = State::kTag;
                    _quote = 0;
                    _depth = 0;
                    break;
                }
                _open += text[i++];
                _run = 0;
                if (_open == kCommentOpen) {
                    _state = State::kComment;
                } else if (_open == kCDataOpen) {
                    _state = State::kCData;
                } else if (_open == "<?") {
                    _state = State::kInstruction;
                } else if (!IsPrefixOf(_open, kCommentOpen) && !IsPrefixOf(_open, kCDataOpen)) {
                    // A tag or a declaration; its last character is read again as part of it.
                    _state = _open[1] == '!' ? State::kDeclaration : State::kTag;
                    _quote = 0;
                    _depth = 0;
                    // Steps back so that the character just added, such as the 'D' of "<!D" or the
                    // 'x' of "<!-x", is scanned again in the declaration state.
                    --i;
                }
                break;
            case State::kTag:
            case State::kDeclaration: {
                // Runs through the mark in one loop: only quotes, brackets
                // and '>' matter.
                const bool declaration = _state == State::kDeclaration;
                while (i < text.size() && _state != State::kText) {
                    const char c = text[i++];
                    if (_quote != 0) {
                        if (c == _quote) _quote = 0;
                    } else if (c == '"' || c == '\'') {
                        _quote = c;
                    } else if (declaration && c == '[') {
                        ++_depth;
                    } else if (declaration && c == ']') {
                        // A stray ']' can make the depth negative, which is why the '>' test uses
                        // <= 0.
                        --_depth;
                    } else if (c == '>' && _depth <= 0) {
                        _state = State::kText;
                    }
                }
                break;
            }
            case State::kComment:
            case State::kCData:
            case State::kInstruction: {
                // Each ends at its closing mark: "-->", "]]>" or "?>".
                const char closing = _state == State::kComment ? '-' : _state == State::kCData ? ']' : '?';
                // A processing instruction needs one '?' before '>'. Comments and CDATA need two
                // closing characters, so "-->" and "]]>" close them, and so does "--->", since the
                // run only keeps growing.
                const int needed = _state == State::kInstruction ? 1 : 2;
                const char c = text[i++];
                if (c == '>' && _run >= needed) {
                    _state = State::kText;
                } else {
                    _run = c == closing ? _run + 1 : 0;
                }
                break;
            }
        }
    }
}

}  // namespace quenzil::cli
