#pragma once
// The check `pack` makes of its document: well-formed XML with the root
// element the reader requires. It runs on the text as it is written, a block
// at a time, so pack holds no whole document; a failure ends the pack before
// its output replaces anything.

#include <memory>
#include <string>
#include <string_view>

namespace quenzil::cli {

class HeaderCheck {
public:
    // Checks the document read from file (named in the messages).
    explicit HeaderCheck(std::string file);
    ~HeaderCheck();
    HeaderCheck(const HeaderCheck&) = delete;
    HeaderCheck& operator=(const HeaderCheck&) = delete;

    // Parses the next bytes of the document. Throws InputError
    // "FILE:LINE:COLUMN: REASON; nothing was written" once it is malformed.
    void Feed(std::string_view bytes);
    // Ends the document; throws as Feed does, or InputError naming the root
    // element when it is not the one project files need.
    void Finish();

private:
    class Parser;
    // Feeds bytes to the parser; a malformed document throws the InputError.
    void Parse(std::string_view bytes, bool isFinal);
    std::unique_ptr<Parser> _parser;
    std::string _file;
};

}  // namespace quenzil::cli
