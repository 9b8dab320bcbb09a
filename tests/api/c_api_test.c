/* The C interface, compiled as C: files written through it in every form read
   back through it; damaged, foreign and missing files give their error codes
   with a message and the entry, never a crash.

     c_api_test PREFIX   (its files are named PREFIX<name>) */
#include "quenzil/api/quenzil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* main returns 1 when the count is not zero. */
static int failures = 0;

/* A failed check is reported with the case name and counted, and the test goes on. current is
   defined below, which works because the macro is only expanded inside the functions. */
#define CHECK(condition)                                                                         \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            fprintf(stderr, "%s:%d: %s: failed: %s\n", __FILE__, __LINE__, current, #condition); \
            ++failures;                                                                          \
        }                                                                                        \
    } while (0)

/* This is set before each case so that messages name it. */
static const char* current = "";
/* snprintf cuts a longer argument to 4095 bytes and ends it with a NUL. */
static char prefix[4096];

/* The result lives in one static buffer, so each call overwrites the last one. Each caller uses
   the pointer before making the next call. */
static const char* Path(const char* name) {
    static char path[4096 + 256];
    snprintf(path, sizeof path, "%s%s", prefix, name);
    return path;
}

/* If the file cannot be opened, nothing is written. */
static void WriteBytes(const char* path, const void* data, size_t size) {
    FILE* file = fopen(path, "wb");
    if (file != NULL) {
        fwrite(data, 1, size, file);
        fclose(file);
    }
}

/* The literals are split after hex escapes so that the following letters are not read as more hex
   digits: "\xbc" "cher" stays two bytes of escape plus text, not \xbcc. The document has 10
   elements, 7 of which carry text, nested at most 3 deep. */
static const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kor:ProjectFile><Version><Major>4</Major><Minor>2</Minor><Fixed>0</Fixed><Build>9</Build></Version>"
    "<Part kind=\"B\xc3\xbc"
    "cher\"><id>3</id><Name>Gr\xc3\xb6\xc3\x9f"
    "e</Name><Bild>0 6 bl\xc3\xb6"
    "b</Bild></Part>"
    "</kor:ProjectFile>";

/* What the event callback saw. */
struct Seen {
    /* A non-zero stopAfter makes the callback ask to stop once that many start events have been
       seen. */
    int starts, texts, ends, maxDepth, stopAfter;
    char kind[64];
    char name[64];
};

/* The callback reads attributes[0] as the name and attributes[1] as its value. The copies are not
   NUL-terminated, but the struct is zeroed first and the length check leaves at least one zero
   byte. */
static int OnEvent(void* user, const qz_event* event) {
    struct Seen* seen = (struct Seen*)user;
    if (event->kind == QZ_EVENT_START) {
        ++seen->starts;
        if (event->attribute_count == 1 && event->attributes[0].length == 4 &&
            memcmp(event->attributes[0].data, "kind", 4) == 0 &&
            event->attributes[1].length < sizeof seen->kind) {
            memcpy(seen->kind, event->attributes[1].data, event->attributes[1].length);
        }
    } else if (event->kind == QZ_EVENT_TEXT) {
        ++seen->texts;
        if (event->name.length == 4 && memcmp(event->name.data, "Name", 4) == 0 &&
            event->text.length < sizeof seen->name)
            memcpy(seen->name, event->text.data, event->text.length);
    } else {
        ++seen->ends;
    }
    if ((int)event->depth > seen->maxDepth) seen->maxDepth = (int)event->depth;
    /* A non-zero return stops the pass, and qz_parse then reports QZ_ERR_STOPPED. */
    return seen->stopAfter != 0 && seen->starts == seen->stopAfter;
}

static void SoundFiles(qz_error* error) {
    struct Form {
        const char* name;
        int level;
        int kr;
    };
    static const struct Form forms[] = {
        {"PK level 0", 0, 0}, {"PK level 1", 1, 0}, {"KR level 2", 2, 1}, {"KR level 0", 0, 1}};
    for (size_t i = 0; i < sizeof forms / sizeof forms[0]; ++i) {
        const struct Form* form = &forms[i];
        const char* path = Path("sound-\xc3\xa4.kpf");
        qz_writer* writer = NULL;
        char* value = NULL;
        current = form->name;
        /* Each form writes over the same file with the same key, and kr chooses KR signatures. */
        CHECK(qz_writer_new(path, form->level, 0xABCDEFu, form->kr, &writer, error) == QZ_OK);
        CHECK(qz_writer_add_blob(writer,
                                 "bl\xc3\xb6"
                                 "b",
                                 "abcdefgh", 8, &value, error) == QZ_OK);
        /* The value text is allocated by the library and is given back with qz_free. */
        CHECK(value != NULL && strcmp(value,
                                      "0 8 bl\xc3\xb6"
                                      "b") == 0);
        qz_free(value);
        /* The document is written in two calls, split at byte 100. */
        CHECK(qz_writer_write_document(writer, kDocument, 100, error) == QZ_OK);
        CHECK(qz_writer_write_document(writer, kDocument + 100, strlen(kDocument) - 100, error) == QZ_OK);
        CHECK(qz_writer_finish(writer, error) == QZ_OK);
        qz_writer_free(writer);

        qz_project* project = NULL;
        CHECK(qz_open(path, &project, error) == QZ_OK);
        if (project == NULL) continue;
        CHECK(qz_encryption_level(project) == form->level);
        /* Levels 1 and 2 add one entry to the 2 of level 0. The last entry is header.xml, with
           both headers matching the form. */
        CHECK(qz_entry_count(project) == (size_t)(form->level == 0 ? 2 : 3));
        qz_entry_info info;
        CHECK(qz_entry_at(project, qz_entry_count(project) - 1, &info, error) == QZ_OK);
        CHECK(strcmp(info.name, "header.xml") == 0 && info.central_kr == form->kr &&
              info.local_kr == form->kr);
        /* Index 99 is past the end and must give an argument error. */
        CHECK(qz_entry_at(project, 99, &info, error) == QZ_ERR_ARGUMENT);

        void* data = NULL;
        size_t size = 0;
        CHECK(qz_read_document(project, &data, &size, error) == QZ_OK);
        CHECK(size == strlen(kDocument) && memcmp(data, kDocument, size) == 0);
        qz_free(data);
        CHECK(qz_read_entry(project,
                            "bl\xc3\xb6"
                            "b",
                            &data, &size, error) == QZ_OK);
        CHECK(size == 8 && memcmp(data, "abcdefgh", 8) == 0);
        qz_free(data);
        /* Offset 2 and length 3 of "abcdefgh" give "cde". */
        CHECK(qz_read_blob(project,
                           "2 3 bl\xc3\xb6"
                           "b",
                           &data, &size, error) == QZ_OK);
        CHECK(size == 3 && memcmp(data, "cde", 3) == 0);
        qz_free(data);

        qz_stream* stream = NULL;
        char buffer[5];
        size_t got = 0, total = 0;
        CHECK(qz_open_entry(project,
                            "bl\xc3\xb6"
                            "b",
                            &stream, error) == QZ_OK);
        while (qz_stream_read(stream, buffer, sizeof buffer, &got, error) == QZ_OK && got > 0) total += got;
        CHECK(total == 8 && qz_error_code(error) == QZ_OK);
        qz_stream_close(stream);

        struct Seen seen;
        memset(&seen, 0, sizeof seen);
        CHECK(qz_parse(project, OnEvent, &seen, error) == QZ_OK);
        /* The counts match kDocument: 10 starts, 10 ends and 7 texts, at most 3 deep. */
        CHECK(seen.starts == 10 && seen.ends == 10 && seen.texts == 7 && seen.maxDepth == 3);
        CHECK(strcmp(seen.kind,
                     "B\xc3\xbc"
                     "cher") == 0 &&
              strcmp(seen.name,
                     "Gr\xc3\xb6\xc3\x9f"
                     "e") == 0);
        memset(&seen, 0, sizeof seen);
        seen.stopAfter = 2;
        /* The callback asks to stop at the second start, so no third start is seen. */
        CHECK(qz_parse(project, OnEvent, &seen, error) == QZ_ERR_STOPPED && seen.starts == 2);
        qz_close(project);

        qz_version version;
        /* The version is read from the path alone, after the project is closed. */
        CHECK(qz_file_version(path, &version, error) == QZ_OK);
        CHECK(version.major == 4 && version.minor == 2 && version.fixed == 0 && version.build == 9);
    }
}

/* Turns every "header.xml" in the file into "header.xmz". */
static void RenameDocumentEntry(const char* path) {
    /* Up to 64 KiB are read into a static buffer. Changing every occurrence renames the entry in
       both its local and central header, so the file stays consistent but has no header.xml. */
    static char bytes[65536];
    FILE* file = fopen(path, "rb");
    if (file == NULL) return;
    const size_t size = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    /* at + 10 <= size keeps each 10-byte comparison inside the bytes that were read. */
    for (size_t at = 0; at + 10 <= size; ++at)
        if (memcmp(bytes + at, "header.xml", 10) == 0) bytes[at + 9] = 'z';
    WriteBytes(path, bytes, size);
}

/* A file that fails, and what each step gives. */
struct Damage {
    const char* what;
    const char* file;
    int open;         /* result of qz_open */
    int parse;        /* of qz_parse, when it opens */
    const char* type; /* qz_error_type of the first failure */
    const char* entry;
    uint64_t line;
};

/* These setup calls pass NULL for the error and are not checked. The cases below report any
   failure. */
static void DamagedFiles(qz_error* error) {
    WriteBytes(Path("text.kpf"), "no container", 12);

    /* A sound file whose document entry is renamed in both of its headers. */
    qz_writer* writer = NULL;
    qz_writer_new(Path("renamed.kpf"), 0, 0, 0, &writer, NULL);
    /* 18 is the length of "<kor:ProjectFile/>". */
    qz_writer_write_document(writer, "<kor:ProjectFile/>", 18, NULL);
    qz_writer_finish(writer, NULL);
    qz_writer_free(writer);
    RenameDocumentEntry(Path("renamed.kpf"));

    qz_writer_new(Path("malformed.kpf"), 0, 0, 0, &writer, NULL);
    qz_writer_write_document(writer, "<kor:ProjectFile>\n<a></b>", 25, NULL);
    qz_writer_finish(writer, NULL);
    qz_writer_free(writer);

    /* Incompressible bytes are stored by deflate as they are: changing one
       changes the data but not the recorded CRC-32. */
    char noise[2000];
    /* The fixed seed gives the same 2000 bytes on every run, and only the top byte of each step is
       kept. */
    unsigned state = 12345u;
    for (size_t i = 0; i < sizeof noise; ++i) noise[i] = (char)((state = state * 1103515245u + 12345u) >> 24);
    qz_writer_new(Path("crc.kpf"), 0, 0, 0, &writer, NULL);
    qz_writer_add_blob(writer, "data", noise, sizeof noise, NULL, NULL);
    qz_writer_write_document(writer, "<kor:ProjectFile/>", 18, NULL);
    qz_writer_finish(writer, NULL);
    qz_writer_free(writer);
    /* The test expects offset 1000 to fall inside the stored noise. Flipping bit 0x40 there
       changes the data while the recorded CRC stays as it was. */
    FILE* file = fopen(Path("crc.kpf"), "r+b");
    if (file != NULL) {
        fseek(file, 1000, SEEK_SET);
        int byte = fgetc(file);
        fseek(file, 1000, SEEK_SET);
        fputc(byte ^ 0x40, file);
        fclose(file);
    }

    const struct Damage cases[] = {
        {"missing file", "missing.kpf", 525, 0, "MSAXError::MFileOpenRead", "", 0},
        {"not a container", "text.kpf", 525, 0, "MSAXError::MFileOpenRead", "", 0},
        {"no header.xml", "renamed.kpf", 527, 0, "MSAXError::MNotAKorProjectFile", "header.xml", 0},
        {"malformed document", "malformed.kpf", QZ_OK, 528, "MSAXError::MParse", "header.xml", 2},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct Damage* c = &cases[i];
        qz_project* project = NULL;
        current = c->what;
        const int opened = qz_open(Path(c->file), &project, error);
        CHECK(opened == c->open);
        if (opened == QZ_OK) {
            struct Seen seen;
            memset(&seen, 0, sizeof seen);
            CHECK(qz_parse(project, OnEvent, &seen, error) == c->parse);
            void* data = NULL;
            size_t size = 0;
            /* NULL is passed for the error, and the checks below expect the error object to still
               hold the first failure. Reading the document must succeed after a failed parse. */
            CHECK(qz_read_document(project, &data, &size, NULL) == QZ_OK);
            qz_free(data);
        } else {
            CHECK(project == NULL);
        }
        CHECK(strcmp(qz_error_type(error), c->type) == 0);
        CHECK(strcmp(qz_error_entry(error), c->entry) == 0);
        CHECK(qz_error_line(error) == c->line);
        CHECK(strlen(qz_error_message(error)) > 0);
        /* qz_close is also called when the open failed and project stayed NULL. */
        qz_close(project);
    }

    current = "wrong CRC of a blob entry";
    qz_project* project = NULL;
    CHECK(qz_open(Path("crc.kpf"), &project, error) == QZ_OK);
    void* data = NULL;
    size_t size = 0;
    /* On failure the data pointer must stay NULL. */
    CHECK(qz_read_entry(project, "data", &data, &size, error) == QZ_ERR_ENTRY_DAMAGED && data == NULL);
    CHECK(strcmp(qz_error_entry(error), "data") == 0);
    CHECK(qz_read_blob(project, "0 10 data", &data, &size, error) == QZ_ERR_ENTRY_DAMAGED);
    /* "0 10" has no entry name, so it fails as a blob value before any entry is read. */
    CHECK(qz_read_blob(project, "0 10", &data, &size, error) == QZ_ERR_BLOB);
    CHECK(qz_read_entry(project, "absent", &data, &size, error) == QZ_ERR_ENTRY_MISSING);
    qz_close(project);

    current = "null arguments";
    CHECK(qz_open(NULL, &project, error) == QZ_ERR_ARGUMENT);
    CHECK(qz_read_document(NULL, &data, &size, NULL) == QZ_ERR_ARGUMENT);
    /* Level 7 must be refused, with writer left NULL. */
    CHECK(qz_writer_new(Path("bad-level.kpf"), 7, 0, 0, &writer, error) == QZ_ERR_ARGUMENT && writer == NULL);
}

/* Exit 2 means bad usage and 1 means failed checks. One error object serves every call that
   reports errors. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_api_test PREFIX\n");
        return 2;
    }
    snprintf(prefix, sizeof prefix, "%s", argv[1]);
    qz_error* error = qz_error_new();
    SoundFiles(error);
    DamagedFiles(error);
    qz_error_free(error);
    if (failures != 0) {
        fprintf(stderr, "c_api_test: %d failures\n", failures);
        return 1;
    }
    printf("c_api_test: passed\n");
    return 0;
}
