#pragma once
// One entry of a project file's zip container, as its records describe it.

#include <cstdint>
#include <string>

namespace quenzil {

// The form of a zip record's signature: "PK" or the alternative "KR".
enum class Signature { pk, kr };

struct EntryInfo {
    std::string name;                   // as stored (bytes; UTF-8 in practice)
    uint64_t size = 0;                  // uncompressed bytes
    uint64_t compressed_size = 0;       // bytes in the container
    uint32_t method = 0;                // 0 stored, 8 deflated
    uint32_t crc = 0;                   // CRC-32 of the uncompressed bytes
    Signature central = Signature::pk;  // the entry's central directory header
    Signature local = Signature::pk;    // the entry's local header
};

// "PK" or "KR".
inline const char* signature_name(Signature signature) { return signature == Signature::kr ? "KR" : "PK"; }

}  // namespace quenzil
