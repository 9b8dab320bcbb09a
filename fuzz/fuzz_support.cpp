/*
 * FuzzInput moves one cursor over the input and clamps at its end. ScratchFile fixes a per-process
 * path once and rewrites the file on each Write. Check ends the run through abort.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace qfuzz {

uint8_t FuzzInput::Byte() { return _at < _size ? static_cast<uint8_t>(_data[_at++]) : 0; }

uint32_t FuzzInput::U32() {
    uint32_t value = 0;
    // Little-endian: bytes 01 02 03 04 give 0x04030201, and with only AA BB left the missing high
    // bytes read as zero, giving 0x0000BBAA.
    for (int i = 0; i < 4; ++i) value |= uint32_t(Byte()) << (8 * i);
    return value;
}

std::string_view FuzzInput::Take(size_t n) {
    // Clamped to what is left, so once the input runs out Take returns an empty view.
    const size_t count = n < _size - _at ? n : _size - _at;
    std::string_view taken(_data + _at, count);
    _at += count;
    return taken;
}

std::string_view FuzzInput::Rest() { return Take(_size - _at); }

ScratchFile::ScratchFile(std::string_view tag) {
    std::error_code error;
    std::filesystem::path directory = "/dev/shm";
    if (!std::filesystem::is_directory(directory, error)) {
        directory = std::filesystem::temp_directory_path(error);
    }
    _path = (directory / ("quenzil-fuzz-" + std::to_string(getpid()) + "-" + std::string(tag))).string();
    _widePath = WidenAscii(_path);
}

ScratchFile::~ScratchFile() { std::remove(_path.c_str()); }

void ScratchFile::Write(std::string_view bytes) const {
    std::FILE* file = std::fopen(_path.c_str(), "wb");
    Check(file != nullptr, "scratch file cannot be created");
    // Opening with "wb" already empties the file, so an empty write skips fwrite and still counts
    // as written.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    Check(std::fclose(file) == 0 && written, "scratch file cannot be written");
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

std::u16string WidenAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace qfuzz
