// walk_elements: prints the document's elements, indented by depth, with
// their attributes and text, from a streaming pass that keeps memory flat
// whatever the document's size.
//
//   walk_elements FILE
#include <quenzil/api/quenzil.hpp>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: walk_elements FILE\n";
        return 2;
    }
    try {
        quenzil::EventStream events = quenzil::Project(argv[1]).events();
        quenzil::Event event;
        while (events.next(event)) {
            const std::string indent(2 * (event.depth - 1), ' ');
            if (event.kind == quenzil::EventKind::start) {
                std::cout << indent << event.name;
                for (const quenzil::Attribute& attribute : event.attributes)
                    std::cout << " " << attribute.name << "=\"" << attribute.value << "\"";
                std::cout << "\n";
            } else if (event.kind == quenzil::EventKind::text) {
                std::cout << indent << "  \"" << event.text << "\"\n";
            }
        }
        return 0;
    } catch (const quenzil::Error& e) {
        std::cerr << "walk_elements: " << e.what() << "\n";
        if (e.line() != 0) std::cerr << "  at line " << e.line() << ", column " << e.column() << "\n";
        return 1;
    }
}
