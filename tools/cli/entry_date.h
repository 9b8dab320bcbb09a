#pragma once
// The date `pack` gives the entries it writes, as zip records carry it.

#include <cstdint>
#include <cstdio>
#include <optional>

namespace quenzil::cli {

// SOURCE_DATE_EPOCH from the environment, for output that does not depend on
// when it was made; nothing when unset. Throws InputError when it is not a
// number of seconds.
std::optional<int64_t> SourceDateEpoch();

// The DOS date (high word) and time (low word) for entries made from input:
// epoch when given, else the input's modification time (or now, when the
// system cannot tell). In UTC, so the same input gives the same bytes in
// every time zone, and held within what a DOS date can say: 1980-01-01 to
// 2107-12-31.
uint32_t EntryDosDateTime(std::FILE* input, std::optional<int64_t> epoch);

// The DOS date and time of a moment in seconds since 1970-01-01 UTC, clamped.
uint32_t DosDateTimeOf(int64_t seconds);

}  // namespace quenzil::cli
