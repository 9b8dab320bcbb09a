#include "quenzil/exports/text_mode_converter.h"

#include <cstring>

namespace quenzil {

TextModeConverter::TextModeConverter(uint32_t codePage) : decoder_(codePage) {}

void TextModeConverter::Convert(std::string_view block, std::u16string* out) {
    if (block.empty()) return;
    if (pendingCr_) {
        pendingCr_ = false;
        if (block.front() != '\n') work_.push_back('\r');
    }
    // Fold CR LF into LF; a CR at the end of the block waits for the next one.
    const char* data = block.data();
    size_t size = block.size(), at = 0;
    while (at < size) {
        const void* found = std::memchr(data + at, '\r', size - at);
        if (found == nullptr) {
            work_.append(data + at, size - at);
            break;
        }
        size_t cr = size_t(static_cast<const char*>(found) - data);
        work_.append(data + at, cr - at);
        if (cr + 1 == size) {
            pendingCr_ = true;
        } else if (data[cr + 1] != '\n') {
            work_.push_back('\r');
        }
        at = cr + 1;
    }
    DecodeWork(out, false);
}

void TextModeConverter::Finish(std::u16string* out) {
    if (pendingCr_) work_.push_back('\r');
    pendingCr_ = false;
    DecodeWork(out, true);
}

void TextModeConverter::DecodeWork(std::u16string* out, bool finish) {
    wide_.clear();
    decoder_.Decode(work_, &wide_);
    if (finish) decoder_.Finish(&wide_);
    work_.clear();
    AppendWithCrLf(wide_, out);
}

void AppendWithCrLf(std::u16string_view text, std::u16string* out) {
    size_t at = 0;
    for (;;) {
        size_t lf = text.find(u'\n', at);
        if (lf == std::u16string_view::npos) break;
        out->append(text.data() + at, lf - at);
        out->append(u"\r\n", 2);
        at = lf + 1;
    }
    out->append(text.data() + at, text.size() - at);
}

}  // namespace quenzil
