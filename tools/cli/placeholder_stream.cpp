#include "tools/cli/placeholder_stream.h"

#include "tools/cli/text.h"

#include <algorithm>

namespace quenzil::cli {
namespace {

constexpr std::string_view kStart = "{{blob:";
constexpr std::string_view kEnd = "}}";

// How many of text's last bytes begin a marker that the next block may finish.
size_t MarkerBeginningAtEnd(std::string_view text) {
    for (size_t n = std::min(text.size(), kStart.size() - 1); n > 0; --n) {
        if (text.substr(text.size() - n) == kStart.substr(0, n)) return n;
    }
    return 0;
}

}  // namespace

PlaceholderStream::PlaceholderStream(Lookup lookup) : _lookup(std::move(lookup)) {}

void PlaceholderStream::Feed(std::string_view block, std::string* out) {
    // With nothing held back the block is scanned where it is, not copied.
    if (_held.empty()) return Process(block, false, out);
    _held.append(block.data(), block.size());
    const std::string input = std::move(_held);
    _held.clear();
    Process(input, false, out);
}

void PlaceholderStream::Finish(std::string* out) {
    const std::string input = std::move(_held);
    _held.clear();
    Process(input, true, out);
}

void PlaceholderStream::Process(std::string_view input, bool final, std::string* out) {
    size_t position = 0;
    size_t keepFrom = input.size();
    for (;;) {
        const size_t start = input.find(kStart, position);
        if (start == std::string::npos) {
            // A marker may begin in the last bytes and end in the next block.
            if (!final) keepFrom = std::max(position, input.size() - MarkerBeginningAtEnd(input));
            break;
        }
        const size_t nameStart = start + kStart.size();
        // Only the bytes a name may take are searched for its end.
        const size_t found = input.substr(nameStart, kMaxNameBytes + kEnd.size()).find(kEnd);
        const size_t end = found == std::string_view::npos ? found : nameStart + found;
        if (end == std::string::npos || end - nameStart > kMaxNameBytes) {
            if (end == std::string::npos && !final && input.size() - nameStart <= kMaxNameBytes) {
                keepFrom = start;  // its "}}" may still come
                break;
            }
            // Never closed, or too long for a name: the marker is text, and
            // another may begin after it.
            Emit(input.substr(position, nameStart - position), out);
            position = nameStart;
            continue;
        }
        Emit(input.substr(position, start - position), out);
        *out += _lookup(std::string(input.substr(nameStart, end - nameStart)), _context.InCData());
        position = end + kEnd.size();
    }
    Emit(input.substr(position, keepFrom - position), out);
    _held.assign(input.substr(keepFrom));
}

void PlaceholderStream::Emit(std::string_view text, std::string* out) {
    out->append(text);
    _context.Feed(text);
}

}  // namespace quenzil::cli
