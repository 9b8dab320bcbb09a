#include "tools/cli/header_check.h"

#include "errors/sax_error.h"
#include "reader/sax_reader.h"
#include "tools/cli/text.h"

#include <algorithm>
#include <climits>

namespace qcli {
namespace {

// Feeds bytes through the XML event layer and notes the root element.
class RootCheck : public MXMLExpat {
public:
    void Run(const std::string& bytes) {
        _RunParse([&] {
            size_t done = 0;
            do {
                const size_t block = std::min<size_t>(bytes.size() - done, size_t{1} << 30);
                _ParseBuffer(bytes.data() + done, static_cast<int>(block), done + block == bytes.size());
                done += block;
            } while (done < bytes.size());
        });
    }
    std::u16string root;

protected:
    bool _HandleTag(const std::u16string& name) override {
        if (root.empty() && GetParentTag(1).empty()) root = name;
        return false;  // well-formedness of the rest is still checked by the parser
    }
};

}  // namespace

void CheckHeaderDocument(const std::string& document, const std::string& file) {
    RootCheck check;
    try {
        check.Run(document);
    } catch (const MSAXError::MParse&) {
        MXMLExpat::MParseFailure failure;
        if (!check.GetParseFailure(failure)) throw InputError("the document is not well-formed XML; nothing was written", file);
        throw InputError(ShownArg(file) + ":" + std::to_string(failure.line) + ":" + std::to_string(failure.column) +
                         ": " + failure.reason + "; nothing was written");
    }
    if (check.root != MSAXReader::kRootElement)
        throw InputError("the root element is <" + Shown(Utf8(check.root)) + ">, not <" +
                             Utf8(MSAXReader::kRootElement) + ">; nothing was written",
                         file);
}

}  // namespace qcli
