#pragma once
// Converts a stream of narrow text in a code page to UTF-16 text, block by
// block, as a text-mode read followed by a UTF-16 text-mode write would:
//
//  - reading: CR LF becomes LF, also when the pair straddles two blocks; a
//    lone CR stays as it is;
//  - writing: every LF unit comes out as CR LF;
//  - Ctrl-Z (0x1A) is an ordinary byte and becomes U+001A. Text-mode reads
//    would end the data at it, but how much of the rest they then drop depends
//    on where the reads fall; keeping every byte is the only rule that does
//    not lose data and does not depend on the block size;
//  - a multi-byte character cut by a block boundary is carried over and
//    converted whole, and a converter that holds characters back keeps its
//    state across blocks; an incomplete character at the very end is
//    converted as it is (the code page's substitute).
//
// The output is the same however the input is cut into blocks.

#include "quenzil/platform/code_page.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quenzil {

class TextModeConverter {
public:
    // codePage as quenzil::platform::MultiByteToWide takes it (kCodePageAnsi allowed).
    explicit TextModeConverter(uint32_t codePage);

    // Takes the next block of input and appends to out the UTF-16 text that is
    // complete so far. An empty block changes nothing.
    void Convert(std::string_view block, std::u16string* out);

    // Appends what was held back at the end of the input (a final CR, an
    // incomplete character) and resets the converter for a new stream.
    void Finish(std::u16string* out);

private:
    // Widens _work (emptying it) and appends the text with CR LF line ends.
    void DecodeWork(std::u16string* out, bool finish);

    quenzil::platform::CodePageDecoder _decoder;
    bool _pendingCr = false;  // the last block ended with CR; the next byte decides
    std::string _work;        // the block with CR LF folded
    std::u16string _wide;     // its text
};

// Appends text to out with every LF unit written as CR LF.
void AppendWithCrLf(std::u16string_view text, std::u16string* out);

}  // namespace quenzil
