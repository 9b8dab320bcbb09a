/*
 * Checks pack's document on a second thread: Feed pushes blocks into a BlockPipe, Run pops and
 * parses them, and Settle closes the pipe, joins the thread and rethrows any failure the thread
 * stored. Finish then compares the root element the parser noted with the one the reader requires.
 */
#include "tools/cli/header_check.h"

#include "quenzil/errors/sax_error.h"
#include "quenzil/reader/sax_reader.h"
#include "tools/cli/text.h"

#include <algorithm>

namespace quenzil::cli {
namespace {

// Blocks waiting for the check: with pack's 256 KiB reads about 1 MiB.
constexpr std::size_t kBlocksInFlight = 4;

}  // namespace

// The XML event layer fed block by block; notes the root element only, the
// parser itself checks the rest.
class HeaderCheck::Parser : public MXMLExpat {
public:
    Parser() { _CreateParser(); }
    void Feed(const char* data, size_t size, bool isFinal) {
        do {
            // Cut into pieces of at most 1 GiB because _ParseBuffer takes an int length; only the
            // last piece of a final call is marked final.
            const size_t block = std::min<size_t>(size, size_t{1} << 30);
            _ParseBuffer(data, static_cast<int>(block), isFinal && block == size);
            data += block;
            size -= block;
        } while (size > 0);
    }
    std::u16string root;

protected:
    bool _HandleTag(const std::u16string& name) override {
        // Only the first tag without a parent is kept as the root.
        if (root.empty() && GetParentTag(1).empty()) root = name;
        return false;
    }
};

HeaderCheck::HeaderCheck(std::string file)
    : _parser(std::make_unique<Parser>()), _file(std::move(file)), _pipe(kBlocksInFlight) {
    // Started in the body, once _parser and _pipe exist, as Run uses both.
    _thread = std::thread([this] { Run(); });
}

HeaderCheck::~HeaderCheck() {
    if (_thread.joinable()) {
        // Giving up on the pipe before joining stops the thread where it is instead of parsing
        // what remains.
        _pipe.GiveUp();
        _thread.join();
    }
}

void HeaderCheck::Run() {
    try {
        std::string block;
        while (_pipe.Pop(block)) Parse(block, false);
        // The final parse runs only when the writer closed the pipe as complete; a pipe closed
        // otherwise ends the check without it.
        if (_pipe.Complete()) Parse({}, true);
    } catch (...) {
        _failure = std::current_exception();
        // Giving up makes the writer's next Push refuse, which is how Feed learns of the failure.
        _pipe.GiveUp();
    }
}

void HeaderCheck::Parse(std::string_view bytes, bool isFinal) {
    try {
        _parser->Feed(bytes.data(), bytes.size(), isFinal);
    } catch (const MSAXError::MParse&) {
        MXMLExpat::MParseFailure failure;
        if (!_parser->GetParseFailure(failure))
            throw InputError("the document is not well-formed XML; nothing was written", _file);
        throw InputError(ShownArg(_file) + ":" + std::to_string(failure.line) + ":" +
                         std::to_string(failure.column) + ": " + failure.reason + "; nothing was written");
    }
}

void HeaderCheck::Feed(std::string_view bytes) {
    // The pipe refuses blocks only once the check has failed.
    if (!bytes.empty() && !_pipe.Push(bytes)) Settle(false);
}

void HeaderCheck::Settle(bool complete) {
    _pipe.Close(complete);
    if (_thread.joinable()) _thread.join();
    // _failure is read only after the join, so the thread's write to it is seen.
    if (_failure) std::rethrow_exception(_failure);
}

void HeaderCheck::ThrowEarlierFailure() { Settle(false); }

void HeaderCheck::Finish() {
    Settle(true);
    // Checked after Settle, so a malformed document is reported before a wrong root.
    if (_parser->root != MSAXReader::kRootElement)
        throw InputError("the root element is <" + Shown(Utf8(_parser->root)) + ">, not <" +
                             Utf8(MSAXReader::kRootElement) + ">; nothing was written",
                         _file);
}

}  // namespace quenzil::cli
