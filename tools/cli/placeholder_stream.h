#pragma once
// Replaces "{{blob:NAME}}" placeholders in a document that arrives in blocks;
// a placeholder may straddle any number of blocks.

#include <functional>
#include <string>
#include <string_view>

namespace quenzil::cli {

class PlaceholderStream {
public:
    // Gives the replacement text for NAME; may throw (an unknown name).
    using Lookup = std::function<std::string(const std::string& name)>;

    // Longest run after "{{blob:" that is still waited on for its "}}".
    static constexpr size_t kMaxNameBytes = 4096;

    explicit PlaceholderStream(Lookup lookup);

    // Appends to out the text of the input so far with every complete
    // placeholder replaced, holding back what may still become one. Throws
    // InputError when a placeholder stays open for more than kMaxNameBytes.
    void Feed(std::string_view block, std::string* out);
    // Appends what was held back; an unclosed placeholder at the end is text.
    void Finish(std::string* out);

private:
    void Process(bool final, std::string* out);

    Lookup _lookup;
    std::string _held;
    uint64_t _consumed = 0;  // input bytes before _held, for error reports
};

}  // namespace quenzil::cli
