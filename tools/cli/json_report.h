#pragma once
// The one shape of every --json output (docs/json.md): one JSON document per
// run; an object per file, failures too, with "file", "status" ("OK" or what
// became of the file) and "error" (null, or an object with "type", "code",
// "message" and "entry"); a command that takes several files prints an array
// of these objects.

#include "tools/cli/error_report.h"
#include "tools/cli/json_writer.h"
#include "tools/cli/text.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace quenzil::cli {

// Opens the object of one file and writes its "file", "status" and "error"
// members; error is null when the work succeeded. The caller adds its own
// members (none after a failure) and closes the object with End().
void BeginFileObject(JsonWriter& json, const std::string& file, const FileError* error);

// The "status" and "error" members alone, for a command that learns the
// outcome only after it has written its results (dump).
void WriteOutcome(JsonWriter& json, const FileError* error);

// Runs the work on one file; what went wrong, when anything did.
std::optional<ErrorDescription> TryFile(const std::string& file, const std::function<void()>& work);

// Prints the objects of a command that takes several files as one array on
// standard output, each object as soon as it is complete; the array closes
// when this goes. An inactive one prints nothing.
class JsonArrayOut {
public:
    explicit JsonArrayOut(bool active = true) : _active(active) {
        if (_active) PrintText("[");
    }
    ~JsonArrayOut() {
        if (_active) PrintText(_count == 0 ? "]\n" : "\n]\n");
    }
    JsonArrayOut(const JsonArrayOut&) = delete;
    JsonArrayOut& operator=(const JsonArrayOut&) = delete;

    void Add(const JsonWriter& object);

private:
    bool _active;
    size_t _count = 0;
};

// A command-line argument (a path) as a JSON string's UTF-8 text.
std::string JsonFileName(const std::string& file);

}  // namespace quenzil::cli
