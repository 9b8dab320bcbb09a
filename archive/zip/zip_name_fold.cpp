/*
 * Folds names byte by byte through FoldedNameChar for copying, comparing and hashing, so any two
 * names that compare equal here also get the same key.
 */
#include "quenzil/archive/zip/zip_name_fold.h"

namespace quenzil::zip {

std::string FoldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldedNameChar(c);
    return folded;
}

bool FoldedNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Names are mostly written the same way each time they appear.
    if (a == b) return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldedNameChar(a[i]) != FoldedNameChar(b[i])) return false;
    return true;
}

uint64_t FoldedNameKey(std::string_view name) {
    // FNV-1a over the folded bytes, each taken as unsigned, so bytes above 127 mix in as values
    // 128 to 255.
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(FoldedNameChar(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace quenzil::zip
