/*
 * Chooses the DOS date and time stamped on entries. SOURCE_DATE_EPOCH is used when it is set;
 * otherwise the input stream's modification time; otherwise the current time. DosDateTimeOf clamps
 * the seconds into the range DOS can store and packs the civil date into the high 16 bits and the
 * time of day into the low 16 bits.
 */
#include "tools/cli/entry_date.h"

#include "quenzil/platform/file_io.h"
#include "tools/cli/text.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

namespace quenzil::cli {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kFirstDosSecond = 315532800;  // 1980-01-01 00:00:00
// The last second a 7-bit year offset from 1980 can reach (1980 + 127 = 2107).
constexpr int64_t kLastDosSecond = 4354819199;  // 2107-12-31 23:59:59

}  // namespace

// Returns nullopt only when the variable is unset. A value that is set but empty, has trailing
// text, is out of range for strtoll or is negative throws InputError.
std::optional<int64_t> SourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || value < 0)
        throw InputError{"SOURCE_DATE_EPOCH is not a number of seconds: '" + std::string(text) + "'"};
    return int64_t(value);
}

uint32_t DosDateTimeOf(int64_t seconds) {
    // Clamping sends any earlier time, such as 0, to 1980-01-01 00:00:00, and any later time to
    // the end of 2107.
    if (seconds < kFirstDosSecond) seconds = kFirstDosSecond;
    if (seconds > kLastDosSecond) seconds = kLastDosSecond;
    // Civil date from days since 1970-01-01, in the proleptic Gregorian calendar.
    const int64_t days = seconds / kSecondsPerDay;
    const int64_t secondOfDay = seconds % kSecondsPerDay;
    // The shift starts years in March, so the leap day falls at the end of a year, and eras are
    // 400-year cycles of 146097 days. For seconds 315532800: days 3652, era 4, dayOfEra 138732,
    // yearOfEra 379, dayOfYear 306, monthFromMarch 10. That gives day 1, month 1 and year 1980.
    const int64_t shifted = days + 719468;  // days since 0000-03-01
    const int64_t era = shifted / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The year is stored as an offset from 1980 in bits 9 to 15, the month in bits 5 to 8 and the
    // day in bits 0 to 4. 1980-01-01 packs to 0x0021.
    const uint32_t date = uint32_t(((year - 1980) << 9) | (month << 5) | day);
    const uint32_t time =
        uint32_t(((secondOfDay / 3600) << 11) | (((secondOfDay / 60) % 60) << 5) | ((secondOfDay % 60) / 2));
    return date << 16 | time;
}

uint32_t EntryDosDateTime(std::FILE* input, std::optional<int64_t> epoch) {
    if (epoch) return DosDateTimeOf(*epoch);
    int64_t modified = 0;
    // The current time is used when the stream's modification time cannot be read.
    if (!quenzil::platform::StreamModificationTime(input, &modified)) modified = int64_t(std::time(nullptr));
    return DosDateTimeOf(modified);
}

}  // namespace quenzil::cli
