#include "quenzil/api/blob.h"

#include "quenzil/api/utf8_text.h"
#include "quenzil/reader/blob_value.h"
#include "quenzil/platform/code_page.h"

namespace quenzil {

std::optional<BlobRef> parse_blob_value(std::string_view text) {
    MSAXBlobValue value;
    if (ParseBlobValue(api::Utf16(text), value) != ESAXBlobValueParse::eValid) return std::nullopt;
    // This layer names entries in UTF-8, as it lists them and as its Writer
    // and `pack` write them (with the zip UTF-8 flag), on every system.
    return BlobRef{static_cast<uint32_t>(value.offset), static_cast<uint32_t>(value.size),
                   quenzil::platform::WideToMultiByte(quenzil::platform::kCodePageUtf8, value.entryName)};
}

}  // namespace quenzil
