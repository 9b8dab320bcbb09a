#include "tools/cli/placeholder_stream.h"

#include "tools/cli/text.h"

#include <algorithm>

namespace quenzil::cli {
namespace {

constexpr std::string_view kStart = "{{blob:";
constexpr std::string_view kEnd = "}}";

}  // namespace

PlaceholderStream::PlaceholderStream(Lookup lookup) : _lookup(std::move(lookup)) {}

void PlaceholderStream::Feed(std::string_view block, std::string* out) {
    _held.append(block.data(), block.size());
    Process(false, out);
}

void PlaceholderStream::Finish(std::string* out) { Process(true, out); }

void PlaceholderStream::Process(bool final, std::string* out) {
    size_t position = 0;
    size_t keepFrom = _held.size();
    for (;;) {
        const size_t start = _held.find(kStart, position);
        if (start == std::string::npos) {
            // A marker may begin in the last bytes and end in the next block.
            if (!final)
                keepFrom = std::max(position, _held.size() - std::min(_held.size(), kStart.size() - 1));
            break;
        }
        const size_t nameStart = start + kStart.size();
        const size_t end = _held.find(kEnd, nameStart);
        if (end == std::string::npos) {
            if (final) break;
            if (_held.size() - nameStart > kMaxNameBytes)
                throw InputError{"the blob placeholder at byte " + std::to_string(_consumed + start) +
                                 " of the header has no '}}' within " + std::to_string(kMaxNameBytes) +
                                 " bytes"};
            keepFrom = start;
            break;
        }
        out->append(_held, position, start - position);
        *out += _lookup(_held.substr(nameStart, end - nameStart));
        position = end + kEnd.size();
    }
    out->append(_held, position, keepFrom - position);
    _consumed += keepFrom;
    _held.erase(0, keepFrom);
}

}  // namespace quenzil::cli
