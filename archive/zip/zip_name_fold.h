#pragma once
// Entry names compared as the container compares them: the ASCII letters a-z
// folded onto A-Z, every other byte as it is, over the whole length. Every
// place that matches entry names (the name index, the writer's name checks,
// the tool) folds through here, so they all agree on which names are equal.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenzil::zip {

// c with a-z folded onto A-Z.
constexpr char FoldedNameChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
// name with a-z folded onto A-Z: equal for names the container takes as equal.
std::string FoldedName(std::string_view name);
// True when the names are equal with a-z folded onto A-Z, over their whole length.
bool FoldedNamesEqual(std::string_view a, std::string_view b);
// Hash of a name with a-z folded onto A-Z (FNV-1a).
uint64_t FoldedNameKey(std::string_view name);

}  // namespace quenzil::zip
