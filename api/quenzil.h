/* Quenzil's C interface: project files from C and from any language that can
   call C (Python's ctypes, ...). Opaque handles; every function returns 0 or
   an error code and, given a qz_error, fills it with the code, the original
   error type, a message and the entry concerned. No function lets a C++
   exception out. Strings are UTF-8 and null-terminated; buffers the library
   allocates are released with qz_free.

       qz_error* error = qz_error_new();
       qz_project* project = NULL;
       if (qz_open("a.kpf", &project, error) != QZ_OK) {
           fprintf(stderr, "%s\n", qz_error_message(error));
       } else {
           printf("%zu entries\n", qz_entry_count(project));
           qz_close(project);
       }
       qz_error_free(error);
*/
#ifndef QUENZIL_API_QUENZIL_H
#define QUENZIL_API_QUENZIL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(QUENZIL_BUILDING)
#define QZ_C_EXPORT __declspec(dllexport)
#else
#define QZ_C_EXPORT __declspec(dllimport)
#endif
#else
#define QZ_C_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. The library's own error codes (525 file cannot be opened, 527 not
   a project file, 528 malformed document, 529 damaged document, 531 unknown
   encryption level, ...) are returned as they are; these cover the rest. */
enum {
    QZ_OK = 0,
    QZ_ERR_ARGUMENT = 1,      /* a null or invalid argument */
    QZ_ERR_MEMORY = 2,        /* out of memory */
    QZ_ERR_ENTRY_MISSING = 3, /* no such entry */
    QZ_ERR_ENTRY_DAMAGED = 4, /* an entry's data are damaged, cut short or fail the CRC check */
    QZ_ERR_BLOB = 5,          /* a blob value is malformed or lies outside its entry */
    QZ_ERR_WRITE = 6,         /* an entry or the file cannot be written */
    QZ_ERR_STOPPED = 7,       /* the event callback asked to stop */
    QZ_ERR_OTHER = 8          /* anything else (see qz_error_type) */
};

typedef struct qz_error qz_error;
typedef struct qz_project qz_project;
typedef struct qz_stream qz_stream;
typedef struct qz_writer qz_writer;

/* Errors: one object receives the last failure of the calls it is given to. */
QZ_C_EXPORT qz_error* qz_error_new(void);
QZ_C_EXPORT void qz_error_free(qz_error* error);
QZ_C_EXPORT int qz_error_code(const qz_error* error);
/* The original error type, e.g. "MSAXError::MParse"; "" after success. */
QZ_C_EXPORT const char* qz_error_type(const qz_error* error);
/* One line saying what went wrong; "" after success. */
QZ_C_EXPORT const char* qz_error_message(const qz_error* error);
/* The container entry concerned; "" when none. */
QZ_C_EXPORT const char* qz_error_entry(const qz_error* error);
/* Where a malformed document was rejected (1-based); 0 when not known. */
QZ_C_EXPORT uint64_t qz_error_line(const qz_error* error);
QZ_C_EXPORT uint64_t qz_error_column(const qz_error* error);

/* Releases a buffer that the library allocated. */
QZ_C_EXPORT void qz_free(void* buffer);

/* The version numbers a project file stores, as the installer reads them. */
typedef struct qz_version {
    int32_t major, minor, fixed, build;
} qz_version;
QZ_C_EXPORT int qz_file_version(const char* path, qz_version* version, qz_error* error);

/* Opening and closing. qz_close(NULL) does nothing. */
QZ_C_EXPORT int qz_open(const char* path, qz_project** project, qz_error* error);
QZ_C_EXPORT void qz_close(qz_project* project);
/* 0 plain, 1 enciphered with the file's key, 2 with the fixed key. */
QZ_C_EXPORT int qz_encryption_level(const qz_project* project);

/* Entries, in directory order. The name stays valid until qz_close. */
typedef struct qz_entry_info {
    const char* name;
    size_t name_length; /* names may hold any byte */
    uint64_t size;
    uint64_t compressed_size;
    uint32_t method; /* 0 stored, 8 deflated */
    uint32_t crc;
    int central_kr; /* 1 when the central header has the "KR" signature */
    int local_kr;   /* 1 when the local header has it */
} qz_entry_info;
QZ_C_EXPORT size_t qz_entry_count(const qz_project* project);
QZ_C_EXPORT int qz_entry_at(const qz_project* project, size_t index, qz_entry_info* info, qz_error* error);

/* An entry's bytes (checked), into a buffer released with qz_free. */
QZ_C_EXPORT int qz_read_entry(const qz_project* project, const char* name, void** data, size_t* size,
                              qz_error* error);
/* An entry as a checked stream: qz_stream_read gives 0 bytes at its end. */
QZ_C_EXPORT int qz_open_entry(const qz_project* project, const char* name, qz_stream** stream,
                              qz_error* error);
QZ_C_EXPORT int qz_stream_read(qz_stream* stream, void* buffer, size_t size, size_t* got, qz_error* error);
QZ_C_EXPORT void qz_stream_close(qz_stream* stream);

/* The deciphered document "header.xml", into a buffer released with qz_free. */
QZ_C_EXPORT int qz_read_document(const qz_project* project, void** data, size_t* size, qz_error* error);

/* The bytes a blob value "offset size entry" names (checked). */
QZ_C_EXPORT int qz_read_blob(const qz_project* project, const char* value, void** data, size_t* size,
                             qz_error* error);

/* The streaming pass: callback receives each event; the strings are valid
   during the call only and are not null-terminated (use the lengths).
   A callback that returns non-zero stops the pass with QZ_ERR_STOPPED. */
enum { QZ_EVENT_START = 0, QZ_EVENT_TEXT = 1, QZ_EVENT_END = 2 };
typedef struct qz_string {
    const char* data;
    size_t length;
} qz_string;
typedef struct qz_event {
    int kind;                    /* QZ_EVENT_START, QZ_EVENT_TEXT or QZ_EVENT_END */
    qz_string name;              /* the element */
    qz_string text;              /* QZ_EVENT_TEXT */
    const qz_string* attributes; /* QZ_EVENT_START: name, value, name, value, ... */
    size_t attribute_count;      /* pairs */
    size_t depth;                /* 1 for the root element */
} qz_event;
typedef int (*qz_event_callback)(void* user_data, const qz_event* event);
QZ_C_EXPORT int qz_parse(const qz_project* project, qz_event_callback callback, void* user_data,
                         qz_error* error);

/* Writing a project file, as `quenzil pack` does: blobs first (each call
   gives the value text that refers to it), then the document, then finish.
   The file appears only when qz_writer_finish succeeds; qz_writer_free
   without it leaves any existing file as it was. level: 0, 1 (with key) or
   2; alternative_signatures: 1 for "KR" records. */
QZ_C_EXPORT int qz_writer_new(const char* path, int level, uint32_t key, int alternative_signatures,
                              qz_writer** writer, qz_error* error);
/* Writes size bytes as the entry name; value receives the value text
   ("0 SIZE NAME", null-terminated) to be released with qz_free, or is NULL. */
QZ_C_EXPORT int qz_writer_add_blob(qz_writer* writer, const char* name, const void* data, size_t size,
                                   char** value, qz_error* error);
/* The document; may be called several times to add it piece by piece. */
QZ_C_EXPORT int qz_writer_write_document(qz_writer* writer, const void* data, size_t size, qz_error* error);
QZ_C_EXPORT int qz_writer_finish(qz_writer* writer, qz_error* error);
QZ_C_EXPORT void qz_writer_free(qz_writer* writer);

#ifdef __cplusplus
}
#endif

#endif
