#include "quenzil/api/blob.h"

#include "quenzil/api/utf8_text.h"
#include "quenzil/archive/blob_value.h"
#include "quenzil/platform/code_page.h"

namespace quenzil {

std::optional<BlobRef> parse_blob_value(std::string_view text) {
    MSAXBlobValue value;
    if (ParseBlobValue(api::Utf16(text), value) != ESAXBlobValueParse::eValid) return std::nullopt;
    // The entry is named as the reader names it: the name in the ANSI code page.
    return BlobRef{static_cast<uint32_t>(value.offset), static_cast<uint32_t>(value.size),
                   quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageAnsi, value.entryName)};
}

}  // namespace quenzil
