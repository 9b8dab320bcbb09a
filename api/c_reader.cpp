// The reading half of the C interface, over Project.
#include "quenzil/api/c_error.h"
#include "quenzil/api/project.h"
#include "quenzil/api/utf8_text.h"

#include <memory>
#include <new>
#include <vector>

// The opaque handle behind qz_open, owning one Project for its whole lifetime.
struct qz_project {
    explicit qz_project(const char* path) : project(path) {}
    quenzil::Project project;
};

// The opaque handle for one open entry. It owns an EntryStream with its own container handle, so
// it does not depend on the qz_project that opened it.
struct qz_stream {
    explicit qz_stream(quenzil::EntryStream&& entry) : stream(std::move(entry)) {}
    quenzil::EntryStream stream;
};

namespace {

using quenzil::api::Guarded;
using quenzil::api::SetError;

// Reports QZ_ERR_ARGUMENT under the same type name that CodeOf maps to that code.
int NullArgument(qz_error* error) {
    return SetError(error, QZ_ERR_ARGUMENT, "quenzil::InvalidArgument", "a required argument is null");
}

// Copying happens after Guarded has succeeded, so a failed malloc is reported here as
// QZ_ERR_MEMORY rather than through the exception path.
int StoreBytes(const std::string& bytes, void** data, size_t* size, qz_error* error) {
    if (!quenzil::api::CopyOut(bytes, data, size))
        return SetError(error, QZ_ERR_MEMORY, "std::bad_alloc", "out of memory");
    return QZ_OK;
}

}  // namespace

extern "C" {

int qz_file_version(const char* path, qz_version* version, qz_error* error) {
    // path is passed through api::Utf16 before becoming a std::filesystem::path, so callers supply
    // it as UTF-8.
    if (path == nullptr || version == nullptr) return NullArgument(error);
    return Guarded(error, [&] {
        const quenzil::FileVersion found =
            quenzil::file_version(std::filesystem::path(quenzil::api::Utf16(path)));
        *version = {found.major, found.minor, found.fixed, found.build};
    });
}

int qz_open(const char* path, qz_project** project, qz_error* error) {
    if (path == nullptr || project == nullptr) return NullArgument(error);
    *project = nullptr;
    return Guarded(error, [&] { *project = new qz_project(path); });
}

void qz_close(qz_project* project) { delete project; }

int qz_encryption_level(const qz_project* project) {
    // -1 stands for a null project, since the level itself comes from Project.
    return project != nullptr ? project->project.encryption_level() : -1;
}

size_t qz_entry_count(const qz_project* project) {
    return project != nullptr ? project->project.entries().size() : 0;
}

int qz_entry_at(const qz_project* project, size_t index, qz_entry_info* info, qz_error* error) {
    if (project == nullptr || info == nullptr) return NullArgument(error);
    const std::vector<quenzil::EntryInfo>& entries = project->project.entries();
    // An index past the end is reported as an argument error and leaves info untouched.
    if (index >= entries.size())
        return SetError(error, QZ_ERR_ARGUMENT, "quenzil::InvalidArgument", "no entry at this index");
    const quenzil::EntryInfo& entry = entries[index];
    // name points into the string held in the vector returned by entries(), so it is valid only
    // while that entry list lives. name_length is given so callers need not rely on the
    // terminator.
    info->name = entry.name.c_str();
    info->name_length = entry.name.size();
    info->size = entry.size;
    info->compressed_size = entry.compressed_size;
    info->method = entry.method;
    info->crc = entry.crc;
    // Each flag is 1 when that header uses the alternative "KR" signature and 0 for "PK".
    info->central_kr = entry.central == quenzil::Signature::kr ? 1 : 0;
    info->local_kr = entry.local == quenzil::Signature::kr ? 1 : 0;
    // A success still goes through SetError so that a reused error object is reset to QZ_OK.
    return SetError(error, QZ_OK, "", "");
}

int qz_read_entry(const qz_project* project, const char* name, void** data, size_t* size, qz_error* error) {
    if (project == nullptr || name == nullptr || data == nullptr) return NullArgument(error);
    std::string bytes;
    // The whole entry is read into memory inside Guarded, and only then copied into a malloc
    // buffer. size may be null.
    const int result = Guarded(error, [&] { bytes = project->project.read(name); });
    return result != QZ_OK ? result : StoreBytes(bytes, data, size, error);
}

int qz_open_entry(const qz_project* project, const char* name, qz_stream** stream, qz_error* error) {
    if (project == nullptr || name == nullptr || stream == nullptr) return NullArgument(error);
    *stream = nullptr;
    return Guarded(error, [&] { *stream = new qz_stream(project->project.open(name)); });
}

int qz_stream_read(qz_stream* stream, void* buffer, size_t size, size_t* got, qz_error* error) {
    // buffer may be null only for a zero-byte read. *got is cleared first so a failed read reports
    // 0 bytes.
    if (stream == nullptr || (buffer == nullptr && size > 0) || got == nullptr) return NullArgument(error);
    *got = 0;
    return Guarded(error, [&] { *got = stream->stream.read(buffer, size); });
}

void qz_stream_close(qz_stream* stream) { delete stream; }

int qz_read_document(const qz_project* project, void** data, size_t* size, qz_error* error) {
    if (project == nullptr || data == nullptr) return NullArgument(error);
    std::string bytes;
    const int result = Guarded(error, [&] { bytes = project->project.document(); });
    return result != QZ_OK ? result : StoreBytes(bytes, data, size, error);
}

int qz_read_blob(const qz_project* project, const char* value, void** data, size_t* size, qz_error* error) {
    if (project == nullptr || value == nullptr || data == nullptr) return NullArgument(error);
    std::string bytes;
    const int result = Guarded(error, [&] { bytes = project->project.read_blob(std::string_view(value)); });
    return result != QZ_OK ? result : StoreBytes(bytes, data, size, error);
}

int qz_parse(const qz_project* project, qz_event_callback callback, void* user_data, qz_error* error) {
    if (project == nullptr || callback == nullptr) return NullArgument(error);
    // Thrown through the pass when the callback asks to stop.
    struct Stop {};
    // This flattened array is reused across events. It is cleared and refilled for each one, so
    // out.attributes is valid only during that callback.
    std::vector<qz_string> attributes;
    bool stopped = false;
    const int result = Guarded(error, [&] {
        project->project.for_each_event([&](const quenzil::Event& event) {
            attributes.clear();
            // Pairs are flattened as name, value: attributes a="1" b="2" become [a, 1, b, 2] with
            // attribute_count 2.
            for (const quenzil::Attribute& attribute : event.attributes) {
                attributes.push_back({attribute.name.data(), attribute.name.size()});
                attributes.push_back({attribute.value.data(), attribute.value.size()});
            }
            qz_event out{};
            // Any kind other than start or text is delivered as QZ_EVENT_END.
            out.kind = event.kind == quenzil::EventKind::start  ? QZ_EVENT_START
                       : event.kind == quenzil::EventKind::text ? QZ_EVENT_TEXT
                                                                : QZ_EVENT_END;
            out.name = {event.name.data(), event.name.size()};
            out.text = {event.text.data(), event.text.size()};
            out.attributes = attributes.data();
            out.attribute_count = event.attributes.size();
            out.depth = event.depth;
            // A nonzero return aborts for_each_event by throwing Stop out of the visitor. Guarded
            // records it as an unknown error, and the code below replaces that with
            // QZ_ERR_STOPPED.
            if (callback(user_data, &out) != 0) {
                stopped = true;
                throw Stop();
            }
        });
    });
    // The flag, not the result code, tells a callback stop apart from a real failure, since Stop
    // is not a quenzil::Error.
    if (stopped)
        return SetError(error, QZ_ERR_STOPPED, "quenzil::Stopped", "the event callback stopped the pass");
    return result;
}

}  // extern "C"
