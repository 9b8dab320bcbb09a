// Writes the seed corpora of the fuzz targets into <directory>/<target>/:
// small project files made by the project-file writer, documents, cipher
// buffers and texts, each a few KiB at most. Usage: fuzz_make_seeds <directory>

#include "quenzil/archive/zip/zip_archive.h"
#include "fuzz/fuzz_support.h"
#include "quenzil/writer/blob_entries.h"
#include "quenzil/writer/project_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The corpus directory from the command line, set in main before any generator runs; every seed
// and temporary path is built under it.
fs::path g_root;

// Writes one seed as <root>/<target>/<name>, creating the target directory and replacing an
// earlier file of that name; a failed stream aborts through Check.
void Save(const std::string& target, const std::string& name, std::string_view bytes) {
    const fs::path directory = g_root / target;
    fs::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    qfuzz::Check(out.good(), "seed cannot be written");
}

// Reads a whole file as bytes; a file that cannot be opened yields an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic filler: byte i is (i*31 + seed) mod 251, so size 3 with seed 1 gives 1, 32, 63,
// and different seeds give different blobs.
std::string BlobData(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 31 + seed) % 251);
    return bytes;
}

// A document whose elements exercise the reader fuzzer's handlers (see
// reader_fuzzer.cpp): p push, h helper, b blob, r reference, s stop.
std::string ReaderDocument(const std::string& blobA, const std::string& blobB, bool stop) {
    // Besides the handler prefixes, the document carries a version block with a negative build, a
    // list with an entity and CDATA, and blob elements whose texts are empty, blank or too short.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kor:ProjectFile>\n"
        " <version><major>2</major><minor>7</minor><build>-3</build></version>\n"
        " <pobject><id>1</id><name>first</name><bvalue>" +
        blobA +
        "</bvalue><ref>2</ref></pobject>\n"
        " <hhelper><pinner><id>2</id><bb>" +
        blobB +
        "</bb><r>1</r></pinner></hhelper>\n"
        " <plist><item>a</item><item>b &amp; c</item><item><![CDATA[<x>]]></item></plist>\n"
        " <bempty></bempty><bspace>  \n </bspace><bshort>12 34</bshort>\n";
    // With stop, a nested stop element comes after all other elements, so every other handler has
    // run before it is reached.
    if (stop) xml += " <pdeep><stop/></pdeep>\n";
    xml += "</kor:ProjectFile>\n";
    return xml;
}

// Project files written through the writer; returned as bytes.
std::string ProjectFile(const std::string& document, const quenzil::writer::ProjectFileOptions& options) {
    // The writer takes a path, so each project file passes through one temporary under the root,
    // which is removed once read back; calls reuse the same name.
    const fs::path path = g_root / ".seed.tmp";
    std::u16string wide;
    for (char c : path.string()) wide.push_back(char16_t(static_cast<unsigned char>(c)));
    quenzil::writer::WriteProjectFile(wide, document, options);
    std::string bytes = Slurp(path);
    fs::remove(path);
    return bytes;
}

void ContainerSeeds() {
    std::vector<quenzil::writer::BlobPlacement> placements;
    quenzil::writer::ProjectFileOptions withBlobs;
    withBlobs.headerLevel = eSAXCompressionNone;
    // Two blob entries, one stored and one deflated, each holding two blobs; the same list is
    // passed to LayoutBlobEntries below, and the two must match for the document's blob texts to
    // point at the written bytes.
    withBlobs.writeMore = quenzil::writer::BlobEntriesWriter(
        {{"data_1", eSAXCompressionNone, {BlobData(40, 1), BlobData(24, 2)}},
         {"Data_2", eSAXCompressionDefault, {BlobData(3000, 3), BlobData(500, 4)}}},
        &placements);
    // Placements are known before writing: the document refers to them.
    const auto layout = quenzil::writer::LayoutBlobEntries(
        {{"data_1", eSAXCompressionNone, {BlobData(40, 1), BlobData(24, 2)}},
         {"Data_2", eSAXCompressionDefault, {BlobData(3000, 3), BlobData(500, 4)}}});
    // Two of the laid-out placements become the texts of the two blob elements.
    const std::string document = ReaderDocument(quenzil::writer::BlobValueText(layout[1]),
                                                quenzil::writer::BlobValueText(layout[2]), false);

    struct Variant {
        const char* name;
        int level;
        bool deflated;
        bool alternative;
        bool stop;
    };
    // Each variant gives one container seed for the zip target and the same bytes behind a leading
    // zero byte for the reader target; only plain_deflated_blobs adds the stop element.
    const Variant variants[] = {
        {"plain_stored_blobs", 0, false, false, false},
        {"plain_deflated_blobs", 0, true, false, true},
        {"level1_blobs", 1, false, false, false},
        {"level2_kr_blobs", 2, true, true, false},
    };
    for (const Variant& v : variants) {
        quenzil::writer::ProjectFileOptions options = withBlobs;
        options.level = v.level;
        // One key for every variant, so the seeds differ only in level, header compression,
        // signatures and the stop element.
        options.key = 0xC0FFEE11;
        options.headerLevel = v.deflated ? eSAXCompressionDefault : eSAXCompressionNone;
        options.alternativeSignatures = v.alternative;
        const std::string doc = v.stop ? ReaderDocument(quenzil::writer::BlobValueText(layout[1]),
                                                        quenzil::writer::BlobValueText(layout[2]), true)
                                       : document;
        const std::string bytes = ProjectFile(doc, options);
        Save("zip", std::string(v.name) + ".zip", bytes);
        // Reader seeds put one byte in front of the file; the seeds that WrappedDocumentSeeds
        // writes use other first bytes.
        Save("reader", std::string(v.name) + ".in", std::string(1, '\0') + bytes);
    }

    // Smaller oddities: no descriptor but a level-0 one written anyway, a
    // descriptor with an unknown level, a container without "header.xml",
    // and data in front of the archive.
    quenzil::writer::ProjectFileOptions descriptorOnly;
    descriptorOnly.writeDescriptor = true;
    descriptorOnly.headerLevel = eSAXCompressionNone;
    Save("reader", "level0_descriptor.in",
         std::string(1, '\0') + ProjectFile("<kor:ProjectFile><a>1</a></kor:ProjectFile>", descriptorOnly));

    quenzil::writer::ProjectFileOptions unknown;
    // The descriptor is given as raw bytes rather than built from a level.
    unknown.descriptorBytes = std::string("\x05\0\0\0", 4);
    Save("reader", "unknown_level.in", std::string(1, '\0') + ProjectFile("<kor:ProjectFile/>", unknown));

    const fs::path path = g_root / ".seed.tmp";
    std::u16string wide;
    for (char c : path.string()) wide.push_back(char16_t(static_cast<unsigned char>(c)));
    {
        // Written directly with MZipArchive, not the project writer, so the container holds only
        // other.txt; the block scope closes the archive before it is read back.
        MZipArchive archive(false);
        qfuzz::Check(archive.Create(wide), "cannot create a seed container");
        MZipFile entry = archive.OpenNewFile("other.txt", eSAXCompressionNone);
        archive.WriteFile(entry, "no header here", 14);
        archive.CloseNewFile(entry);
        archive.Close();
    }
    const std::string noHeader = Slurp(path);
    fs::remove(path);
    Save("zip", "no_header.zip", noHeader);
    // The same container behind nine bytes of other text, so the archive starts at a nonzero
    // offset.
    Save("zip", "prefixed.zip", std::string("SFX stub ") + noHeader);
    Save("reader", "no_header.in", std::string(1, '\0') + noHeader);
}

// Documents that the reader fuzzer wraps in a project file itself.
void WrappedDocumentSeeds() {
    // Blob texts written by hand as offset, size and entry name, since here the reader fuzzer
    // builds the surrounding project file.
    const std::string blobs = ReaderDocument("0 16 data_1", "100 200 data_2", false);
    Save("reader", "doc_level0.in", std::string(1, '\x01') + blobs);
    Save("reader", "doc_level1_deflated.in", std::string(1, '\x0B') + blobs);
    Save("reader", "doc_level2_kr.in", std::string(1, '\x15') + blobs);
    // Blob texts with negative offset or size, large offsets, an absent name, a name differing
    // only in case, maximal int32 values, an over-long name and a non-ASCII name, plus repeated
    // and zero ids and references.
    const std::string odd =
        "<kor:ProjectFile>"
        "<b1>-1 5 data_1</b1><b2>5 -3 data_1</b2><b3>4990 100 data_2</b3><b4>100000 5 data_2</b4>"
        "<b5>0 16 missing</b5><b6>0 16 DATA_1</b6><b7>2147483647 2147483647 data_2</b7>"
        "<b8>0 8 " +
        std::string(300, 'n') +
        "</b8><b9>0 8 d\xC3\xA4ta</b9>"
        "<bb>0 4 data_1</bb><r>3</r><r>0</r><id>3</id><id>3</id>"
        "</kor:ProjectFile>";
    Save("reader", "doc_blob_edges.in", std::string(1, '\x01') + odd);
    Save("reader", "doc_foreign_root.in", std::string(1, '\x01') + "<other><a/></other>");
    // Cut off inside an element, so the root never closes.
    Save("reader", "doc_truncated.in", std::string(1, '\x01') + "<kor:ProjectFile><a>text");
}

void XmlSeeds() {
    const std::string documents[] = {
        "<a><b>1</b><c/></a>",
        "<?xml version=\"1.0\"?><root x=\"1\"><n>  42abc</n><m>-2147483648</m><u>-2</u>"
        "<big>99999999999</big><e/><t>x &amp; y &#x41;</t><d><![CDATA[<b>]]></d></root>",
        "<r><s1><deep><x/></deep></s1><p>  text  <q/></p></r>",
        "<!DOCTYPE r [<!ENTITY e \"ee\"><!ENTITY f \"&e;&e;&e;\">]><r>&f;&f;</r>",
        "<r><!-- comment --><?pi data?><a>\t+17\n</a></r>",
    };
    // Each document is saved twice, as its bytes after first byte 0x01 and as UTF-16LE after 0x80.
    int i = 0;
    for (const std::string& doc : documents) {
        // As a file of UTF-8 bytes.
        Save("xml", "file_" + std::to_string(i) + ".in", std::string(1, '\x01') + doc);
        // As a string: UTF-16LE.
        std::string utf16;
        // Putting a zero byte after each char gives UTF-16LE only for ASCII text, which every
        // document above is.
        for (char c : doc) {
            utf16.push_back(c);
            utf16.push_back('\0');
        }
        Save("xml", "string_" + std::to_string(i) + ".in", std::string(1, '\x80') + utf16);
        ++i;
    }
    // A UTF-16 file with a byte-order mark, and one in Latin-1.
    std::string utf16 = "\xFF\xFE";
    // The non-ASCII byte here becomes a single code unit with a zero high byte, after the FF FE
    // mark.
    for (char c : std::string("<r><s>\xE4</s></r>")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    Save("xml", "file_utf16.in", std::string(1, '\x03') + utf16);
    Save("xml", "file_latin1.in",
         std::string(1, '\x05') + "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE4\xF6</r>");
}

void CipherSeeds() {
    // Lengths range from empty to past one 4096-byte chunk, the size the cipher fuzzer's level-2
    // check deciphers in.
    const size_t lengths[] = {0, 1, 2, 3, 7, 513, 1027, 4100};
    int i = 0;
    for (size_t length : lengths) {
        std::string input;
        const uint32_t key = 0x9E3779B9u * uint32_t(i + 1) + uint32_t(i % 2);  // even and odd keys
        // Key as four little-endian bytes, the order FuzzInput::U32 reads them in, followed by the
        // address-offset and descriptor-length bytes.
        for (int shift = 0; shift < 32; shift += 8) input.push_back(char((key >> shift) & 0xFF));
        input.push_back(char(i));      // address offset
        input.push_back(char(i + 3));  // descriptor length
        input += BlobData(length, unsigned(i));
        Save("cipher", "buffer_" + std::to_string(length) + ".in", input);
        ++i;
    }
}

void ConvertSeeds() {
    // Empty text, CR LF and lone CR or LF, high single bytes, valid and broken UTF-8, embedded NUL
    // and Ctrl-Z, and long CR and LF runs.
    const std::string texts[] = {
        "",
        "A\r\nB",
        "line one\r\nline two\rlone CR\nLF only\r\n\r\n",
        "caf\xE9 na\xEFve \x80\x9F\xFF",
        "UTF-8: caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end",
        "broken \xC3 \xE2\x82 \xF0\x9F \xED\xA0\x80 \xC0\xAF",
        std::string("nul \0 and ctrl-z \x1A inside", 26),
        std::string(40, '\r') + std::string(40, '\n'),
    };
    int i = 0;
    for (const std::string& text : texts) {
        // First byte i is the mode, so bit 0 alternates the file conversion's code page between
        // texts; the second byte, 7i+1, seeds the block sizes.
        Save("convert", "text_" + std::to_string(i) + ".in",
             std::string(1, char(i)) + char(7 * i + 1) + text);
        ++i;
    }
}

}  // namespace

// Exits with 2 on wrong usage; otherwise each generator runs in turn and overwrites seeds of the
// same name under the given directory.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    fs::create_directories(g_root);
    ContainerSeeds();
    WrappedDocumentSeeds();
    XmlSeeds();
    CipherSeeds();
    ConvertSeeds();
    return 0;
}
