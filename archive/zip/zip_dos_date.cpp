/*
 * Packs a new entry's timestamp into the DOS date and time words.
 */
#include "quenzil/archive/zip/zip_dos_date.h"

namespace quenzil::zip {

uint32_t DosDateTime(const zip_fileinfo& info) {
    if (info.dosDate != 0) return info.dosDate;
    uint32_t year = info.tm_year;
    // Both full years and years since 1900 are accepted: 2024 and 124 each become 44.
    if (year > 1980)
        year -= 1980;
    else if (year > 80)
        year -= 80;
    const uint32_t date = (info.tm_mday & 0x1F) + (((info.tm_mon + 1) & 0x0F) << 5) + ((year & 0x7F) << 9);
    const uint32_t time =
        ((info.tm_sec / 2) & 0x1F) + ((info.tm_min & 0x3F) << 5) + ((info.tm_hour & 0x1F) << 11);
    return (date << 16) | time;
}

}  // namespace quenzil::zip
