#pragma once
// The entries of a project file's zip container as the record layer sees them,
// for `quenzil info`.

#include <cstdint>
#include <string>
#include <vector>

namespace quenzil::cli {

struct EntryListing {
    std::string name;     // narrow entry name, as stored
    uint32_t method = 0;  // 0 stored, 8 deflated
    uint32_t compressedSize = 0;
    uint32_t size = 0;  // uncompressed
    uint32_t crc = 0;
    bool centralAlternative = false;  // "KR" central header
    bool localAlternative = false;    // "KR" local header
};

struct ContainerListing {
    std::vector<EntryListing> entries;  // in directory order
    bool endAlternative = false;        // "KR" end record
    std::string damage;                 // why the directory ends early; empty when it is whole
};

// Walks the container at path. Throws MSAXError::MFileOpenRead (path) when it
// is not a readable zip container. A directory that breaks off part way gives
// the entries before the break and says why in damage.
ContainerListing ListContainer(const std::u16string& path);

// "stored", "deflated", or "method N" with the method's common name where it
// has one ("method 9 (Deflate64)").
std::string MethodName(uint32_t method);

// "the container's directory breaks off after N entries".
std::string BreakOffText(size_t entriesRead);

// Whether the record layer opens the entry's data (its local header agrees
// with the directory and its method is one it reads).
bool EntryOpens(const std::u16string& path, const EntryListing& entry);

// Why the record layer cannot open an entry that the directory lists: a
// compression method it does not read, or else a local header that disagrees
// with the directory. name is shown quoted.
std::string EntryOpenProblem(const std::string& shownName, uint32_t method);

// "PK" or "KR".
const char* SignatureName(bool alternative);

}  // namespace quenzil::cli
