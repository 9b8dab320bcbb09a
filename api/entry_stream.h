#pragma once
// An entry of a project file read as a stream: inflated as it is read, and
// checked when its last byte is delivered (the deflate stream must end there
// and the CRC-32 must match), so a damaged entry never reads as a good one.
// The stream opens its own handle on the container: it stays usable after
// the Project that opened it is gone, and streams are independent.

#include "quenzil/platform/api.h"

#include <cstddef>
#include <memory>
#include <string>

namespace quenzil {

namespace api {
class EntryHandle;
}  // namespace api

class QZ_API EntryStream {
public:
    EntryStream(EntryStream&&) noexcept;
    EntryStream& operator=(EntryStream&&) noexcept;
    ~EntryStream();

    // Reads up to size bytes into buffer; returns how many, 0 only at the end.
    // Throws quenzil::Error naming the entry when its data are damaged, cut
    // short or fail the CRC check.
    std::size_t read(void* buffer, std::size_t size);
    // Everything not read yet.
    std::string read_all();
    // True once every byte has been delivered (and checked).
    bool at_end() const noexcept;
    const std::string& name() const noexcept;

private:
    friend class Project;
    explicit EntryStream(std::unique_ptr<api::EntryHandle> handle);
    std::unique_ptr<api::EntryHandle> _handle;
};

}  // namespace quenzil
