#include "quenzil/exports/version_extractor.h"

#include "quenzil/reader/sax_reader.h"

bool ILBVersionExtractor::HandleTag(const std::u16string& name, MSAXReader* reader) {
    // The four names all have five characters and their parent seven: nearly
    // every element of a document is passed over on the sizes alone.
    if (name.size() != 5) return true;
    const std::u16string& parent = reader->GetParentTag(1);
    if (parent.size() != 7 || parent != u"Version") return true;
    int32_t* const field = name == u"Major"   ? &major
                           : name == u"Minor" ? &minor
                           : name == u"Fixed" ? &fixed
                           : name == u"Build" ? &build
                                              : nullptr;
    if (field != nullptr) reader->ReadValue(*field);
    return true;
}
