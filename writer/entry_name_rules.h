#pragma once
// Which entry names can be written into a container and taken out of it onto
// a disk safely: generic unzip tools write an entry at its name below their
// folder, so a name must not lead anywhere else or hide what it is.

#include <string>
#include <string_view>

namespace quenzil::writer {

// Why name is unsafe as an entry name, or empty when it is safe. Unsafe: an
// empty name or path component, an absolute name ('/' first), a drive letter
// ("c:"), a backslash, a ".." component, and NUL or other control characters.
// So that a name means the same file on every system, also what Windows reads
// otherwise: a ':' anywhere (a drive letter inside the name, an alternate
// stream), a device name as a component ("NUL", "con.txt", "COM1"), and a
// component ending in a dot or a space.
std::string UnsafeEntryNameReason(std::string_view name);

// Why name cannot name a blob entry ("holds white space", "is unsafe: ...",
// ...), or empty when it can: white space (a blob value ends its name
// there), an unsafe name (above), more than 259 UTF-16 units (the longest
// name a blob value carries), or a reserved name ("header.xml", "blob_0000",
// ASCII case ignored as entry lookups ignore it).
std::string UnusableBlobNameReason(std::string_view name);

}  // namespace quenzil::writer
