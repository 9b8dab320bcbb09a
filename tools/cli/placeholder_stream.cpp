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
        // Only the bytes a name may take are searched for its end.
        const size_t found =
            std::string_view(_held).substr(nameStart, kMaxNameBytes + kEnd.size()).find(kEnd);
        const size_t end = found == std::string_view::npos ? found : nameStart + found;
        if (end == std::string::npos || end - nameStart > kMaxNameBytes) {
            if (end == std::string::npos && !final && _held.size() - nameStart <= kMaxNameBytes) {
                keepFrom = start;  // its "}}" may still come
                break;
            }
            // Never closed, or too long for a name: the marker is text, and
            // another may begin after it.
            Emit(std::string_view(_held).substr(position, nameStart - position), out);
            position = nameStart;
            continue;
        }
        Emit(std::string_view(_held).substr(position, start - position), out);
        *out += _lookup(_held.substr(nameStart, end - nameStart), _context.InCData());
        position = end + kEnd.size();
    }
    Emit(std::string_view(_held).substr(position, keepFrom - position), out);
    _held.erase(0, keepFrom);
}

void PlaceholderStream::Emit(std::string_view text, std::string* out) {
    out->append(text);
    _context.Feed(text);
}

}  // namespace quenzil::cli
