// read_entry: writes one entry of a project file to standard output, read as
// a checked stream (a damaged entry stops with an error, never reads as good).
// The entry "header.xml" is written deciphered.
//
//   read_entry FILE ENTRY
#include <quenzil/api/quenzil.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read_entry FILE ENTRY\n");
        return 2;
    }
    try {
        const quenzil::Project project(argv[1]);
        if (std::string(argv[2]) == "header.xml") {
            const std::string document = project.document();
            std::fwrite(document.data(), 1, document.size(), stdout);
            return 0;
        }
        quenzil::EntryStream stream = project.open(argv[2]);
        char buffer[65536];
        while (const std::size_t got = stream.read(buffer, sizeof buffer))
            std::fwrite(buffer, 1, got, stdout);
        return 0;
    } catch (const quenzil::Error& e) {
        std::fprintf(stderr, "read_entry: %s\n", e.what());
        return 1;
    }
}
