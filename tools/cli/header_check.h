#pragma once
// The check `pack` makes of its document: well-formed XML with the root
// element the reader requires. It runs on the text as it is written, a block
// at a time, so pack holds no whole document; a failure ends the pack before
// its output replaces anything. The parse runs on a thread of its own, a few
// blocks behind the writer, so checking and compressing share the reading of
// the document and take two cores.

#include "tools/cli/block_pipe.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace quenzil::cli {

class HeaderCheck {
public:
    // Checks the document read from file (named in the messages).
    explicit HeaderCheck(std::string file);
    // Stops the check where it is.
    ~HeaderCheck();
    HeaderCheck(const HeaderCheck&) = delete;
    HeaderCheck& operator=(const HeaderCheck&) = delete;

    // Hands over the next bytes of the document. Throws InputError
    // "FILE:LINE:COLUMN: REASON; nothing was written" once the bytes handed
    // over before were found malformed.
    void Feed(std::string_view bytes);
    // Ends the document and waits for the check; throws as Feed does, or
    // InputError naming the root element when it is not the one project files
    // need.
    void Finish();
    // For a pack that failed otherwise: waits for the check of the bytes
    // handed over so far and throws its InputError when they are malformed,
    // so the failure that comes first in the document is the one reported.
    void ThrowEarlierFailure();

private:
    class Parser;
    // The checking thread: parses the blocks as they come.
    void Run();
    // Feeds bytes to the parser; a malformed document throws the InputError.
    void Parse(std::string_view bytes, bool isFinal);
    // Closes the pipe and waits for the checking thread; throws its failure.
    void Settle(bool complete);

    std::unique_ptr<Parser> _parser;
    std::string _file;
    BlockPipe _pipe;
    // What ended the check early; set by the checking thread before it gives
    // up on the pipe, read once it has been joined.
    std::exception_ptr _failure;
    std::thread _thread;
};

}  // namespace quenzil::cli
