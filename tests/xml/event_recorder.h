#pragma once
// A MXMLExpat that records its events as text, for comparing event sequences:
//   "tag b text='1' at=b<a"   _HandleTag(b), its ReadValue text, GetParentTag(0)<GetParentTag(1)
//   "end b at=b<a"            _HandleEndTag(b)
// _HandleTag answers true unless the name is listed in skip (or skip is "*").
// A thrower, when set, runs after an event is recorded.

#include "tests/support/temp_dir.h"
#include "quenzil/xml/xml_expat.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace xmltest {

// Piece sizes at which documents are fed to the parser: splits inside UTF-16
// units and multi-byte characters, and the reader's own block size.
// kWholeDocument stands for one ParseString call.
constexpr std::size_t kWholeDocument = 0;
constexpr std::size_t kChunkSizes[] = {kWholeDocument, 1, 2, 3, 5, 7, 4096};

// The bytes of UTF-16 text in machine order, as ParseString hands them over.
inline std::string Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// "Label_whole" or "Label_chunk7", for parameterised test names.
template <class Case>
std::string ChunkedName(const std::tuple<Case, std::size_t>& param) {
    const std::size_t chunk = std::get<1>(param);
    return std::string(std::get<0>(param).label) +
           (chunk == kWholeDocument ? "_whole" : "_chunk" + std::to_string(chunk));
}

class EventRecorder : public MXMLExpat {
public:
    std::vector<std::string> events;
    std::set<std::string> skip;
    std::function<void(const std::string& event)> thrower;

    bool HoldsParser() const { return _parser != nullptr; }
    bool HoldsFile() const { return _file != quenzil::platform::kInvalidFileHandle; }
    std::size_t Depth() const { return _tagStack.size(); }

    // Parses bytes as one document handed to the parser in pieces of at most
    // chunk bytes, the last one final; splits fall anywhere, also inside a
    // UTF-16 unit or a multi-byte character. Failures are thrown as by Parse.
    void ParseChunks(const std::string& bytes, std::size_t chunk) {
        _CreateParser();
        try {
            std::size_t at = 0;
            do {
                const std::size_t n = std::min(chunk, bytes.size() - at);
                _ParseBuffer(bytes.data() + at, static_cast<int>(n), at + n == bytes.size());
                at += n;
            } while (at < bytes.size());
        } catch (...) {
            _Close();
            throw;
        }
        _Close();
    }

protected:
    bool _HandleTag(const std::u16string& name) override {
        std::u16string text;
        ReadValue(text);
        const std::string n = qtest::Narrow(name);
        Record("tag " + n + " text='" + qtest::Narrow(text) + "' at=" + Where());
        return skip.count("*") == 0 && skip.count(n) == 0;
    }

    void _HandleEndTag(const std::u16string& name) override {
        Record("end " + qtest::Narrow(name) + " at=" + Where());
    }

private:
    std::string Where() const {
        return qtest::Narrow(GetParentTag(0)) + "<" + qtest::Narrow(GetParentTag(1));
    }

    void Record(const std::string& event) {
        events.push_back(event);
        if (thrower) {
            thrower(event);
        }
    }
};

}  // namespace xmltest
