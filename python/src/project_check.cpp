/*
 * Runs two passes over a project and turns the first problem into a CheckResult. The first pass
 * reads every entry through to its end. The second parses each text event as a possible blob
 * reference and compares it with the size of the entry it names. OutOfBounds is a private
 * exception that stops the blob pass at once, while quenzil::Error covers the library's own
 * problems; exceptions of other types pass to the caller.
 */
#include "project_check.h"

#include "quenzil/api/blob.h"
#include "quenzil/api/error.h"
#include "quenzil/api/writer.h"

#include <vector>

namespace quenzil::python {
namespace {

// A blob value found outside the entry it names.
struct OutOfBounds {
    std::string problem;
    std::string entry;
};

void ReadEveryEntry(const quenzil::Project& project) {
    std::vector<char> buffer(64 * 1024);
    for (const EntryInfo& entry : project.entries()) {
        EntryStream stream = project.open(entry.name);
        // The bytes are discarded; reading to the end is what makes the library check the entry.
        while (stream.read(buffer.data(), buffer.size()) != 0) {
        }
    }
}

void CheckBlobValues(const quenzil::Project& project) {
    EventStream events = project.events();
    Event event;
    while (events.next(event)) {
        if (event.kind != EventKind::text) continue;
        const std::optional<BlobRef> blob = parse_blob_value(event.text);
        if (!blob) continue;
        const EntryInfo* entry = project.find_entry(blob->entry);
        // Blobs naming no known entry are skipped, and the sum is taken in 64 bits so it cannot
        // wrap: with a 100-byte entry, offset 90 and size 20 reach 110 and fail.
        if (entry == nullptr || uint64_t(blob->offset) + blob->size <= entry->size) continue;
        throw OutOfBounds{"element <" + std::string(event.name) + ">: blob value \"" +
                              blob_value_text(*blob) + "\" lies outside entry \"" + entry->name + "\" of " +
                              std::to_string(entry->size) + " bytes",
                          entry->name};
    }
}

}  // namespace

CheckResult CheckProject(const quenzil::Project& project) {
    CheckResult result;
    try {
        // Entries are read first, so damage in them is reported before any blob value is looked
        // at.
        ReadEveryEntry(project);
        CheckBlobValues(project);
    } catch (const OutOfBounds& problem) {
        result = {false, problem.problem, problem.entry};
    } catch (const quenzil::Error& error) {
        result = {false, error.what(), error.entry()};
    }
    return result;
}

}  // namespace quenzil::python
