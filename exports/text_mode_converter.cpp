/*
 * Turns narrow text into UTF-16 in passes. Convert copies each block into _work with CR LF folded
 * to LF and holds a block-final CR in _pendingCr. DecodeWork then widens _work through the
 * decoder, which keeps partial characters across passes, and AppendWithCrLf writes each LF as CR
 * LF. Finish adds the held CR and flushes the decoder.
 */
#include "quenzil/exports/text_mode_converter.h"

#include <cstring>

namespace quenzil {

TextModeConverter::TextModeConverter(uint32_t codePage) : _decoder(codePage) {}

void TextModeConverter::Convert(std::string_view block, std::u16string* out) {
    if (block.empty()) return;
    // A held CR is dropped if this block opens with LF, since that pair folds to LF, and restored
    // otherwise; either way the flag clears.
    if (_pendingCr) {
        _pendingCr = false;
        if (block.front() != '\n') _work.push_back('\r');
    }
    // Fold CR LF into LF; a CR at the end of the block waits for the next one.
    const char* data = block.data();
    size_t size = block.size(), at = 0;
    while (at < size) {
        const void* found = std::memchr(data + at, '\r', size - at);
        if (found == nullptr) {
            _work.append(data + at, size - at);
            break;
        }
        size_t cr = size_t(static_cast<const char*>(found) - data);
        _work.append(data + at, cr - at);
        // For the block "A\r" only "A" reaches _work and the CR waits; a following block "\nB"
        // then yields "A\r\nB" in total.
        if (cr + 1 == size) {
            _pendingCr = true;
        } else if (data[cr + 1] != '\n') {
            _work.push_back('\r');
        }
        at = cr + 1;
    }
    DecodeWork(out, false);
}

void TextModeConverter::Finish(std::u16string* out) {
    if (_pendingCr) _work.push_back('\r');
    _pendingCr = false;
    DecodeWork(out, true);
}

void TextModeConverter::DecodeWork(std::u16string* out, bool finish) {
    _wide.clear();
    _decoder.Decode(_work, &_wide);
    if (finish) _decoder.Finish(&_wide);
    _work.clear();
    AppendWithCrLf(_wide, out);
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
