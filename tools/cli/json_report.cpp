/*
 * Builds the per-file objects of --json output. BeginFileObject opens a file's object, writes its
 * name and hands status and error to WriteOutcome. TryFile turns any exception thrown by a file's
 * work into an error description instead of letting it escape. JsonArrayOut::Add prints each
 * finished object as the next array element and flushes it at once.
 */
#include "tools/cli/json_report.h"

#include "tools/cli/text.h"

namespace quenzil::cli {

std::string JsonFileName(const std::string& file) { return Utf8(WidenArg(file)); }

void WriteOutcome(JsonWriter& json, const FileError* error) {
    if (error == nullptr) {
        json.String("status", "OK");
        json.Null("error");
        return;
    }
    json.String("status", error->status);
    json.BeginObject("error");
    json.String("type", error->type);
    if (error->hasCode)
        json.Integer("code", error->code);
    else
        json.Null("code");
    json.String("message", error->message);
    if (error->entry.empty())
        json.Null("entry");
    else
        json.String("entry", error->entry);
    json.End();
}

std::optional<ErrorDescription> TryFile(const std::string& file, const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (...) {
        return DescribeCurrentException(file);
    }
}

void JsonArrayOut::Add(const JsonWriter& object) {
    std::string text = object.Text();
    text.pop_back();  // the line end; the array puts its own
    // Puts a comma before every element but the first, then a line end, so after the opening "["
    // the output reads "[\n{…},\n{…}", and the destructor's "\n]" closes it.
    Print("%s\n%s", _count++ == 0 ? "" : ",", text.c_str());
    FlushStandardOutput();
}

void BeginFileObject(JsonWriter& json, const std::string& file, const FileError* error) {
    json.BeginObject();
    json.String("file", JsonFileName(file));
    WriteOutcome(json, error);
}

}  // namespace quenzil::cli
