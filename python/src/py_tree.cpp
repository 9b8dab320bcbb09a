// quenzil.Tree and quenzil.TreeElement: the document held in memory, with
// its objects registered under their ids as the reader registers them.
#include "bindings.h"
#include "py_paths.h"
#include "py_project.h"

#include "quenzil/api/tree.h"

namespace py = pybind11;

namespace quenzil::python {
namespace {

// An element together with the tree that keeps its storage alive.
struct TreeElement {
    // Wrap copies into each wrapper the tree the element came from, so every element handed to
    // Python carries its own tree.
    quenzil::Tree tree;
    quenzil::Element element;
};

py::object Wrap(const quenzil::Tree& tree, quenzil::Element element) {
    // A null element becomes None; this is how find, parent and find_id report that nothing was
    // found.
    if (!element) return py::none();
    return py::cast(TreeElement{tree, element});
}

py::dict Attributes(const quenzil::Element& element) {
    py::dict attrib;
    // A later attribute with the same name overwrites an earlier one in the dict.
    for (const Attribute& attribute : element.attributes())
        attrib[TextToPython(attribute.name)] = TextToPython(attribute.value);
    return attrib;
}

py::list Children(const TreeElement& self, const std::string* name) {
    py::list children;
    // A null name keeps every child; otherwise only exact name matches are kept, in the order
    // children() yields them.
    for (quenzil::Element child : self.element.children())
        if (name == nullptr || child.name() == *name) children.append(Wrap(self.tree, child));
    return children;
}

}  // namespace

void BindTree(py::module_& module) {
    py::class_<TreeElement>(module, "TreeElement",
                            "An element of a Tree: tag, attrib, text, id, parent and its children.\n\n"
                            "Iterating over it, len() and [i] give its child elements.")
        .def_property_readonly(
            "tag", [](const TreeElement& self) { return TextToPython(self.element.name()); },
            "The element's name.")
        .def_property_readonly(
            "text",
            [](const TreeElement& self) -> py::object {
                const std::string_view text = self.element.text();
                // Both absent text and empty text give None, so "" is never returned.
                if (text.empty()) return py::none();
                return TextToPython(text);
            },
            "Its text when it has no child elements and the text is not empty; None otherwise.")
        .def_property_readonly(
            "attrib", [](const TreeElement& self) { return Attributes(self.element); },
            "Its attributes, a new dict of str.")
        .def(
            "get",
            [](const TreeElement& self, const std::string& name, py::object fallback) -> py::object {
                bool found = false;
                // found separates an attribute that is present but empty, which returns "", from
                // one that is absent, which returns fallback.
                const std::string_view value = self.element.attribute(name, &found);
                if (!found) return fallback;
                return TextToPython(value);
            },
            py::arg("key"), py::arg("default") = py::none(), "The value of the attribute key, or default.")
        .def_property_readonly(
            "id",
            [](const TreeElement& self) -> py::object {
                // An element without an id gives None rather than 0.
                const std::optional<uint32_t> id = self.element.id();
                if (!id) return py::none();
                return py::int_(*id);
            },
            "The number under which the element is registered (its \"id\" child), or None.")
        .def_property_readonly(
            "parent", [](const TreeElement& self) { return Wrap(self.tree, self.element.parent()); },
            "The enclosing element; None for the root.")
        .def(
            "find",
            [](const TreeElement& self, const std::string& name) {
                // child(name) yields the first match only; findall gives all of them.
                return Wrap(self.tree, self.element.child(name));
            },
            py::arg("tag"), "The first child element named tag, or None.")
        .def(
            "findall", [](const TreeElement& self, const std::string& name) { return Children(self, &name); },
            py::arg("tag"), "The child elements named tag, in document order.")
        .def("__iter__", [](const TreeElement& self) { return py::iter(Children(self, nullptr)); })
        .def("__len__",
             [](const TreeElement& self) {
                 std::size_t count = 0;
                 // Counting walks the children without creating any wrappers; the cost grows with
                 // the number of children.
                 for (quenzil::Element child : self.element.children()) {
                     (void)child;
                     ++count;
                 }
                 return count;
             })
        .def("__getitem__",
             [](const TreeElement& self, py::ssize_t index) {
                 // The whole child list is built first and then indexed like a Python list, so -1
                 // gives the last child and an index past the end raises IndexError.
                 py::list children = Children(self, nullptr);
                 return children[py::int_(index)];
             })
        .def("__eq__",
             [](const TreeElement& self, const TreeElement& other) { return self.element == other.element; })
        .def("__hash__",
             [](const TreeElement& self) { return std::hash<const void*>()(self.element.name().data()); })
        .def("__repr__", [](const TreeElement& self) {
            // The repr shows only the tag, so different elements with the same name print alike.
            return "<TreeElement '" + std::string(self.element.name()) + "'>";
        });

    // Tree is bound directly; its root and find_id results are wrapped together with the tree
    // itself.
    py::class_<quenzil::Tree>(module, "Tree",
                              "A project file's document held in memory (Project.tree()).\n\n"
                              "Objects that carry an \"id\" child element are registered under its number "
                              "as the reader registers them: the element enclosing the \"id\", the later "
                              "of two with the same number winning.")
        .def_property_readonly(
            "root", [](const quenzil::Tree& self) { return Wrap(self, self.root()); },
            "The root element (\"kor:ProjectFile\").")
        .def(
            "find_id", [](const quenzil::Tree& self, uint32_t id) { return Wrap(self, self.find_id(id)); },
            py::arg("id"), "The element registered under id, or None.")
        .def("__len__", &quenzil::Tree::size, "The number of elements.")
        .def_property_readonly("id_count", &quenzil::Tree::id_count, "The number of registered ids.");

    module.def("_tree", [](const ProjectHandle& project) {
        // The local reference keeps the project alive while tree() runs unlocked.
        const std::shared_ptr<const quenzil::Project> file = project.Get();
        py::gil_scoped_release unlocked;
        // The release ends when the lambda returns, so pybind11 converts the Tree with the
        // interpreter lock held again.
        return file->tree();
    });
}

}  // namespace quenzil::python
