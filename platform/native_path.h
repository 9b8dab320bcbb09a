#pragma once
// The file system's spelling of a UTF-16 path (UTF-8 bytes on POSIX systems),
// and back.

#include <string>
#include <string_view>

namespace quenzil::platform {

// Converts a UTF-16 path. An unpaired surrogate U+DC80..U+DCFF stands for the
// byte 0x80..0xFF that is not part of any UTF-8 character (as WidePath writes
// it) and becomes that byte; other unpaired surrogates become U+FFFD. An
// embedded NUL ends the path, as it would for the system call.
std::string NativePath(std::u16string_view path);

// The UTF-16 path that NativePath turns back into these bytes: UTF-8
// characters as themselves, every other byte b as the unpaired surrogate
// U+DC00 + b. So a POSIX name that is not UTF-8 still reaches its own file.
std::u16string WidePath(std::string_view native);

}  // namespace quenzil::platform
