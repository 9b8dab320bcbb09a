// list_entries: the entries of a project file and its encryption level.
//
//   list_entries FILE
#include <quenzil/api/quenzil.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    // Exactly one argument, the file; anything else exits with 2, kept apart from the failure code
    // 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: list_entries FILE\n");
        return 2;
    }
    try {
        const quenzil::Project project(argv[1]);
        std::printf("encryption level %d\n", project.encryption_level());
        for (const quenzil::EntryInfo& entry : project.entries()) {
            // Sizes are cast to unsigned long long to match %8llu whatever their declared width;
            // method 0 prints as stored and every other value as deflated.
            std::printf("%-12s %8llu %8llu %s crc %08x %s/%s\n", entry.name.c_str(),
                        static_cast<unsigned long long>(entry.size),
                        static_cast<unsigned long long>(entry.compressed_size),
                        entry.method == 0 ? "stored  " : "deflated", entry.crc,
                        quenzil::signature_name(entry.central), quenzil::signature_name(entry.local));
        }
        return 0;
    } catch (const quenzil::Error& e) {
        std::fprintf(stderr, "list_entries: %s\n", e.what());
        return 1;
    }
}
