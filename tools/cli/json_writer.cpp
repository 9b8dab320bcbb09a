/*
 * Builds the JSON text in one string as members and elements arrive. Two parallel stacks describe
 * each open level: whether it is an object, whose members carry keys, or an array, and whether it
 * already holds an item. Prefix runs before every value or opening and uses them to place the
 * comma, the line end, the two-space indentation and the key. End pops a level and writes its
 * closing bracket.
 */
#include "tools/cli/json_writer.h"

#include <cmath>
#include <cstdio>

namespace quenzil::cli {

std::string JsonWriter::Quote(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // The switch tests the plain char, but the control test below uses the unsigned byte, so
        // bytes 0x80 and up (parts of UTF-8 sequences) fall through unchanged.
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void JsonWriter::Prefix(std::string_view key) {
    // At document level a value gets no comma, no line end and no key.
    if (_inObject.empty()) return;
    if (_hasItems.back()) _out += ",";
    _hasItems.back() = true;
    _out += "\n" + std::string(2 * _inObject.size(), ' ');
    if (_inObject.back()) _out += Quote(key) + ": ";
}

void JsonWriter::BeginObject(std::string_view key) {
    Prefix(key);
    _out += "{";
    _inObject.push_back(true);
    _hasItems.push_back(false);
}

void JsonWriter::BeginArray(std::string_view key) {
    Prefix(key);
    _out += "[";
    _inObject.push_back(false);
    _hasItems.push_back(false);
}

void JsonWriter::End() {
    if (_inObject.empty()) return;
    const bool object = _inObject.back();
    const bool items = _hasItems.back();
    _inObject.pop_back();
    _hasItems.pop_back();
    // An empty object or array closes on its own line, as "{}" or "[]". Otherwise the close goes
    // on a new line, indented to the enclosing level, which is the depth after popping.
    if (items) _out += "\n" + std::string(2 * _inObject.size(), ' ');
    _out += object ? "}" : "]";
}

void JsonWriter::String(std::string_view key, std::string_view utf8) {
    Prefix(key);
    _out += Quote(utf8);
}

void JsonWriter::Integer(std::string_view key, int64_t value) {
    Prefix(key);
    _out += std::to_string(value);
}

void JsonWriter::Number(std::string_view key, double value) {
    Prefix(key);
    if (!std::isfinite(value)) {
        _out += "null";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    _out += text;
}

void JsonWriter::Null(std::string_view key) {
    Prefix(key);
    _out += "null";
}

std::string JsonWriter::Text() const { return _out + "\n"; }

}  // namespace quenzil::cli
