/*
 * Implements the public EntryStream as a thin forwarder to an owned api::EntryHandle. A stream
 * without a handle, such as a moved-from one, reads nothing, reports that it is at the end, and
 * has an empty name.
 */
#include "quenzil/api/entry_stream.h"

#include "quenzil/api/entry_handle.h"

#include <utility>

namespace quenzil {

EntryStream::EntryStream(std::unique_ptr<api::EntryHandle> handle) : _handle(std::move(handle)) {}
EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;
EntryStream::~EntryStream() = default;

std::size_t EntryStream::read(void* buffer, std::size_t size) {
    return _handle ? _handle->Read(buffer, size) : 0;
}

std::string EntryStream::read_all() {
    std::string out;
    // A fixed 64 KiB stack buffer is appended to the result until a read returns 0, which Read
    // returns only at the end.
    char buffer[65536];
    for (;;) {
        const std::size_t got = read(buffer, sizeof buffer);
        if (got == 0) return out;
        out.append(buffer, got);
    }
}

bool EntryStream::at_end() const noexcept { return !_handle || _handle->AtEnd(); }

const std::string& EntryStream::name() const noexcept {
    // A function-local static gives a handle-less stream a reference that stays valid to return.
    static const std::string none;
    return _handle ? _handle->Name() : none;
}

}  // namespace quenzil
