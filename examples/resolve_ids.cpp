// resolve_ids: loads the document as a tree and follows references by id:
// every Step names the Part it uses and the Step it follows by number.
//
//   resolve_ids FILE
#include <quenzil/api/quenzil.hpp>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// The element registered under the number in child's text; null when none.
quenzil::Element Referenced(const quenzil::Tree& tree, quenzil::Element child) {
    if (!child) return {};
    return tree.find_id(static_cast<uint32_t>(std::strtoul(std::string(child.text()).c_str(), nullptr, 10)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: resolve_ids FILE\n";
        return 2;
    }
    try {
        const quenzil::Tree tree = quenzil::Project(argv[1]).tree();
        std::cout << tree.size() << " elements, " << tree.id_count() << " ids\n";
        for (quenzil::Element step : tree.root().child("Steps").children()) {
            const quenzil::Element part = Referenced(tree, step.child("Uses"));
            const quenzil::Element after = Referenced(tree, step.child("After"));
            std::cout << "step " << step.id().value_or(0) << " \"" << step.child("Text").text()
                      << "\" uses \"" << (part ? part.child("Name").text() : "?") << "\"";
            if (after) std::cout << ", after \"" << after.child("Text").text() << "\"";
            std::cout << "\n";
        }
        return 0;
    } catch (const quenzil::Error& e) {
        std::cerr << "resolve_ids: " << e.what() << "\n";
        return 1;
    }
}
