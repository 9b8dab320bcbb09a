#pragma once
// Replaces "{{blob:NAME}}" placeholders in a document that arrives in blocks;
// a placeholder may straddle any number of blocks.

#include "tools/cli/markup_context.h"

#include <functional>
#include <string>
#include <string_view>

namespace quenzil::cli {

class PlaceholderStream {
public:
    // Gives the replacement text for NAME, as the document's text at its place
    // needs it: inCData when the placeholder stands inside a CDATA section,
    // where nothing is escaped. May throw (an unknown name).
    using Lookup = std::function<std::string(const std::string& name, bool inCData)>;

    // Longest run after "{{blob:" that is still waited on for its "}}".
    static constexpr size_t kMaxNameBytes = 4096;

    explicit PlaceholderStream(Lookup lookup);

    // Appends to out the text of the input so far with every complete
    // placeholder replaced, holding back what may still become one. A marker
    // with no "}}" within kMaxNameBytes is text, as an unclosed one is.
    void Feed(std::string_view block, std::string* out);
    // Appends what was held back; an unclosed placeholder at the end is text.
    void Finish(std::string* out);

private:
    // Replaces what input (the held-back text and the new block) holds and
    // keeps back its tail that may still become a placeholder.
    void Process(std::string_view input, bool final, std::string* out);
    // Appends input text to out, following where the document stands.
    void Emit(std::string_view text, std::string* out);

    Lookup _lookup;
    MarkupContext _context;
    std::string _held;
};

}  // namespace quenzil::cli
