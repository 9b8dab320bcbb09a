#include "tools/cli/placeholder_stream.h"

#include "tools/cli/text.h"

#include <algorithm>

namespace qcli {
namespace {

constexpr std::string_view kStart = "{{blob:";
constexpr std::string_view kEnd = "}}";

}  // namespace

PlaceholderStream::PlaceholderStream(Lookup lookup) : lookup_(std::move(lookup)) {}

void PlaceholderStream::Feed(std::string_view block, std::string* out) {
    held_.append(block.data(), block.size());
    Process(false, out);
}

void PlaceholderStream::Finish(std::string* out) { Process(true, out); }

void PlaceholderStream::Process(bool final, std::string* out) {
    size_t position = 0;
    size_t keepFrom = held_.size();
    for (;;) {
        const size_t start = held_.find(kStart, position);
        if (start == std::string::npos) {
            // A marker may begin in the last bytes and end in the next block.
            if (!final) keepFrom = std::max(position, held_.size() - std::min(held_.size(), kStart.size() - 1));
            break;
        }
        const size_t nameStart = start + kStart.size();
        const size_t end = held_.find(kEnd, nameStart);
        if (end == std::string::npos) {
            if (final) break;
            if (held_.size() - nameStart > kMaxNameBytes)
                throw InputError{"the blob placeholder at byte " + std::to_string(consumed_ + start) +
                                 " of the header has no '}}' within " + std::to_string(kMaxNameBytes) +
                                 " bytes"};
            keepFrom = start;
            break;
        }
        out->append(held_, position, start - position);
        *out += lookup_(held_.substr(nameStart, end - nameStart));
        position = end + kEnd.size();
    }
    out->append(held_, position, keepFrom - position);
    consumed_ += keepFrom;
    held_.erase(0, keepFrom);
}

}  // namespace qcli
