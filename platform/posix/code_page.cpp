#include "quenzil/platform/code_page.h"

#include "quenzil/platform/thread_value.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

namespace quenzil::platform {
namespace {

// Atomic: it may be changed while other threads convert.
std::atomic<uint32_t> g_ansiCodePage{kCodePageUtf8};
struct ThreadCodePageTag;
using ThreadCodePage = ThreadValue<ThreadCodePageTag>;

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined
// map to the C1 control of the same value, as the system maps them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// All 256 bytes, so decoding is one load per byte with no branch.
constexpr std::array<char16_t, 256> MakeWindows1252Table() {
    std::array<char16_t, 256> table{};
    for (size_t b = 0; b < table.size(); ++b)
        table[b] = (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : char16_t(b);
    return table;
}
constexpr std::array<char16_t, 256> kWindows1252ToWide = MakeWindows1252Table();

char16_t Windows1252ToWide(unsigned char byte) { return kWindows1252ToWide[byte]; }

char WideToWindows1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return char(unit);
    for (size_t i = 0; i < kWindows1252High.size(); ++i)
        if (kWindows1252High[i] == unit) return char(0x80 + i);
    return '?';
}

// Number of continuation bytes after a UTF-8 lead byte and the allowed range of
// the first of them; 0 continuations for an invalid lead.
struct Utf8Lead {
    int continuations;
    unsigned char low, high;
};

Utf8Lead ClassifyUtf8Lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// Length of the valid beginning of the UTF-8 sequence at s (at most n bytes
// available), and whether it is complete.
size_t Utf8ValidPrefix(const unsigned char* s, size_t n, bool* complete) {
    Utf8Lead lead = ClassifyUtf8Lead(s[0]);
    *complete = false;
    if (lead.continuations == 0) return 0;
    size_t i = 1;
    for (int k = 0; k < lead.continuations; ++k, ++i) {
        if (i >= n) return i;
        unsigned char low = k == 0 ? lead.low : 0x80, high = k == 0 ? lead.high : 0xBF;
        if (s[i] < low || s[i] > high) return i;
    }
    *complete = true;
    return i;
}

void AppendUtf8Decoded(std::u16string& out, std::string_view bytes) {
    auto s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    out.reserve(out.size() + n);
    while (i < n) {
        if (s[i] < 0x80) {
            out.push_back(char16_t(s[i++]));
            continue;
        }
        bool complete = false;
        size_t len = Utf8ValidPrefix(s + i, n - i, &complete);
        if (!complete) {
            // A maximal invalid subpart becomes one replacement character.
            out.push_back(kReplacement);
            i += len == 0 ? 1 : len;
            continue;
        }
        uint32_t cp = s[i] & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
}

void AppendUtf8Encoded(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Narrows into out, reusing its room. The ASCII beginning of text (all of
// most names) is copied unit for unit.
void Utf16ToUtf8(std::u16string_view text, std::string& out) {
    size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
    out.resize(ascii);
    for (size_t i = 0; i < ascii; ++i) out[i] = char(text[i]);
    for (size_t i = ascii; i < text.size(); ++i) {
        uint32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        AppendUtf8Encoded(out, u);
    }
}

// Widens bytes of a code page the library converts itself (UTF-8 or
// Windows-1252), appending to out.
void AppendBuiltIn(uint32_t codePage, std::string_view bytes, std::u16string* out) {
    if (codePage == kCodePageUtf8) {
        AppendUtf8Decoded(*out, bytes);
        return;
    }
    const size_t start = out->size();
    out->resize(start + bytes.size());
    char16_t* target = out->data() + start;
    for (size_t i = 0; i < bytes.size(); ++i)
        target[i] = Windows1252ToWide(static_cast<unsigned char>(bytes[i]));
}

// Other code pages go through iconv, named "CP<n>".
class IconvConverter {
public:
    IconvConverter(const std::string& to, const std::string& from)
        : _cd(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvConverter() {
        if (ok()) iconv_close(_cd);
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;
    bool ok() const { return _cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return _cd; }

private:
    iconv_t _cd;
};

// iconv's name of a code page. Most are "CP<number>"; the ISO, ASCII and
// national standards that Windows numbers on its own go by their standard names.
std::string IconvName(uint32_t codePage) {
    static const struct {
        uint32_t codePage;
        const char* name;
    } kNamed[] = {
        {20127, "ASCII"},      {20866, "KOI8-R"},      {21866, "KOI8-U"},      {20932, "EUC-JP"},
        {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
        {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
        {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},
        {51932, "EUC-JP"},     {51936, "EUC-CN"},      {51949, "EUC-KR"},      {54936, "GB18030"},
        {10000, "MACINTOSH"},
    };
    for (const auto& named : kNamed)
        if (named.codePage == codePage) return named.name;
    return "CP" + std::to_string(codePage);
}

// Converts bytes with an open converter to UTF-16LE, appending to out (may be
// null). An incomplete character at the end stops the conversion when
// stopAtIncomplete, else it is replaced byte by byte. With flush, the
// converter then gives out what it holds back and is reset. Returns the bytes
// consumed.
size_t IconvToWide(iconv_t cd, std::string_view bytes, std::u16string* out, bool stopAtIncomplete,
                   bool flush) {
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char16_t chunk[1024];
    for (;;) {
        char* outPtr = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof(chunk);
        // With no input left, a null input asks for what is held back.
        const bool flushing = inLeft == 0;
        if (flushing && !flush) break;
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                            : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (out) out->append(chunk, (sizeof(chunk) - outLeft) / 2);
        if (r != size_t(-1)) {
            if (flushing) break;
            continue;
        }
        if (errno == E2BIG) continue;
        if (flushing) break;
        if (errno == EINVAL && stopAtIncomplete) break;
        if (out) out->push_back(kReplacement);
        ++in;
        --inLeft;
    }
    return bytes.size() - inLeft;
}

// One-shot conversion through a fresh converter; 0 consumed when the code
// page is unknown.
size_t IconvToWide(uint32_t codePage, std::string_view bytes, std::u16string* out, bool stopAtIncomplete) {
    IconvConverter conv("UTF-16LE", IconvName(codePage));
    if (!conv.ok()) return 0;
    return IconvToWide(conv.get(), bytes, out, stopAtIncomplete, !stopAtIncomplete);
}

}  // namespace

uint32_t SetAnsiCodePage(uint32_t codePage) { return g_ansiCodePage.exchange(codePage); }

uint32_t GetAnsiCodePage() { return g_ansiCodePage; }

uint32_t SetThreadAnsiCodePage(uint32_t codePage) {
    const auto previous = uint32_t(ThreadCodePage::Get());
    ThreadCodePage::Set(codePage);
    return previous;
}

uint32_t ResolveCodePage(uint32_t codePage) {
    if (codePage == kCodePageThreadAnsi) {
        if (const auto forThread = uint32_t(ThreadCodePage::Get())) return forThread;
    }
    if (codePage == kCodePageAnsi || codePage == kCodePageThreadAnsi) return g_ansiCodePage;
    return codePage;
}

bool IsCodePageSupported(uint32_t codePage) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kCodePageUtf8 || codePage == kCodePageWindows1252) return true;
    return IconvConverter("UTF-16LE", IconvName(codePage)).ok();
}

std::u16string MultiByteToWide(uint32_t codePage, std::string_view bytes) {
    codePage = ResolveCodePage(codePage);
    std::u16string out;
    if (codePage == kCodePageUtf8 || codePage == kCodePageWindows1252) {
        AppendBuiltIn(codePage, bytes, &out);
    } else {
        IconvToWide(codePage, bytes, &out, false);
    }
    return out;
}

std::string WideToMultiByte(uint32_t codePage, std::u16string_view text) {
    std::string out;
    WideToMultiByte(codePage, text, out);
    return out;
}

void WideToMultiByte(uint32_t codePage, std::u16string_view text, std::string& out) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kCodePageUtf8) {
        Utf16ToUtf8(text, out);
        return;
    }
    if (codePage == kCodePageWindows1252) {
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) out[i] = WideToWindows1252(text[i]);
        return;
    }
    out.clear();
    IconvConverter conv(IconvName(codePage), "UTF-16LE");
    if (!conv.ok()) return;
    for (char16_t unit : text) {
        char16_t one[1] = {unit};
        char* in = reinterpret_cast<char*>(one);
        size_t inLeft = sizeof(one);
        char buf[8];
        char* outPtr = buf;
        size_t outLeft = sizeof(buf);
        if (iconv(conv.get(), &in, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
            out.push_back('?');
            iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buf, sizeof(buf) - outLeft);
        }
    }
}

size_t CompleteCharacterPrefix(uint32_t codePage, std::string_view bytes) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kCodePageWindows1252) return bytes.size();
    if (codePage == kCodePageUtf8) {
        auto s = reinterpret_cast<const unsigned char*>(bytes.data());
        size_t n = bytes.size();
        // Only a sequence that starts within the last three bytes can be cut.
        for (size_t back = 1; back <= 3 && back <= n; ++back) {
            size_t start = n - back;
            if ((s[start] & 0xC0) == 0x80) continue;
            bool complete = false;
            size_t len = Utf8ValidPrefix(s + start, back, &complete);
            return (!complete && len == back) ? start : n;
        }
        return n;
    }
    return IconvToWide(codePage, bytes, nullptr, true);
}

struct CodePageDecoder::State {
    explicit State(uint32_t page) : codePage(page) {
        if (codePage != kCodePageUtf8 && codePage != kCodePageWindows1252)
            converter = std::make_unique<IconvConverter>("UTF-16LE", IconvName(codePage));
    }

    uint32_t codePage;
    std::unique_ptr<IconvConverter> converter;  // null for the built-in code pages
    std::string carry;                          // an incomplete character, held over
};

CodePageDecoder::CodePageDecoder(uint32_t codePage)
    : _state(std::make_unique<State>(ResolveCodePage(codePage))) {}

CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::Decode(std::string_view block, std::u16string* out) {
    if (block.empty()) return;
    State& s = *_state;
    // Bytes held over go first; without them the block is read where it lies.
    std::string_view input = block;
    if (!s.carry.empty()) {
        s.carry.append(block.data(), block.size());
        input = s.carry;
    }
    size_t consumed = input.size();
    if (!s.converter) {
        consumed = CompleteCharacterPrefix(s.codePage, input);
        AppendBuiltIn(s.codePage, input.substr(0, consumed), out);
    } else if (s.converter->ok()) {
        consumed = IconvToWide(s.converter->get(), input, out, true, false);
    }
    if (input.data() == s.carry.data())
        s.carry.erase(0, consumed);
    else
        s.carry.assign(input.substr(consumed));
}

void CodePageDecoder::Finish(std::u16string* out) {
    State& s = *_state;
    if (!s.converter) {
        AppendBuiltIn(s.codePage, s.carry, out);
    } else if (s.converter->ok()) {
        IconvToWide(s.converter->get(), s.carry, out, false, true);
    }
    s.carry.clear();
}

}  // namespace quenzil::platform
