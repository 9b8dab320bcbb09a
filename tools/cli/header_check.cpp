#include "tools/cli/header_check.h"

#include "quenzil/errors/sax_error.h"
#include "quenzil/reader/sax_reader.h"
#include "tools/cli/text.h"

#include <algorithm>

namespace quenzil::cli {

// The XML event layer fed block by block; notes the root element only, the
// parser itself checks the rest.
class HeaderCheck::Parser : public MXMLExpat {
public:
    Parser() { _CreateParser(); }
    void Feed(const char* data, size_t size, bool isFinal) {
        do {
            const size_t block = std::min<size_t>(size, size_t{1} << 30);
            _ParseBuffer(data, static_cast<int>(block), isFinal && block == size);
            data += block;
            size -= block;
        } while (size > 0);
    }
    std::u16string root;

protected:
    bool _HandleTag(const std::u16string& name) override {
        if (root.empty() && GetParentTag(1).empty()) root = name;
        return false;
    }
};

HeaderCheck::HeaderCheck(std::string file) : _parser(std::make_unique<Parser>()), _file(std::move(file)) {}

HeaderCheck::~HeaderCheck() = default;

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
    if (!bytes.empty()) Parse(bytes, false);
}

void HeaderCheck::Finish() {
    Parse({}, true);
    if (_parser->root != MSAXReader::kRootElement)
        throw InputError("the root element is <" + Shown(Utf8(_parser->root)) + ">, not <" +
                             Utf8(MSAXReader::kRootElement) + ">; nothing was written",
                         _file);
}

}  // namespace quenzil::cli
