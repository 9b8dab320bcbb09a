// read_blob: writes the bytes that an element's blob value ("offset size
// entry") names to standard output; the element is the first one with the
// given name.
//
//   read_blob FILE ELEMENT
#include <quenzil/api/quenzil.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read_blob FILE ELEMENT\n");
        return 2;
    }
    try {
        const quenzil::Project project(argv[1]);
        quenzil::EventStream events = project.events();
        quenzil::Event event;
        while (events.next(event)) {
            if (event.kind == quenzil::EventKind::text && event.name == argv[2]) {
                const std::string bytes = project.read_blob(event.text);
                std::fwrite(bytes.data(), 1, bytes.size(), stdout);
                return 0;
            }
        }
        std::fprintf(stderr, "read_blob: no element <%s> with text\n", argv[2]);
        return 1;
    } catch (const quenzil::Error& e) {
        std::fprintf(stderr, "read_blob: %s\n", e.what());
        return 1;
    }
}
