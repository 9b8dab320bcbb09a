#pragma once
// A project file's document held in memory as a tree of elements. Element is
// a small handle (copy it freely) into the tree's storage; it stays valid as
// long as a Tree sharing that storage lives. Names, texts and attributes are
// UTF-8. Objects that carry an "id" child element are registered under its
// number, as the reader registers them: the element enclosing the "id", the
// later of two elements with the same number winning, text that holds no
// number registering nothing. The "id" elements stay in the tree as children.

#include "quenzil/api/event.h"
#include "quenzil/platform/api.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

namespace quenzil {

namespace api {
struct TreeData;
}  // namespace api

class ElementRange;

class QZ_API Element {
public:
    // A null handle: every query answers empty, children() is empty.
    Element() = default;
    explicit operator bool() const noexcept { return _tree != nullptr; }

    std::string_view name() const;
    // The element's text when it has no child elements; empty otherwise.
    std::string_view text() const;
    // Its attributes, in document order.
    AttributeRange attributes() const;
    // The value of the named attribute; found (when given) tells whether it is there.
    std::string_view attribute(std::string_view name, bool* found = nullptr) const;
    // The number of its "id" child, when one registered it.
    std::optional<uint32_t> id() const;

    Element parent() const;
    Element first_child() const;
    Element next_sibling() const;
    // The first child with this name; a null handle when there is none.
    Element child(std::string_view name) const;

    // Its child elements, for range-for.
    ElementRange children() const;

    bool operator==(const Element& other) const { return _tree == other._tree && _index == other._index; }
    bool operator!=(const Element& other) const { return !(*this == other); }

private:
    friend class Tree;
    Element(const api::TreeData* tree, uint32_t index) : _tree(tree), _index(index) {}
    const api::TreeData* _tree = nullptr;
    uint32_t _index = 0;
};

// Walks an element's children.
class ElementIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Element;
    using difference_type = std::ptrdiff_t;
    using pointer = const Element*;
    using reference = const Element&;
    ElementIterator() = default;
    explicit ElementIterator(Element at) : _at(at) {}
    const Element& operator*() const { return _at; }
    const Element* operator->() const { return &_at; }
    ElementIterator& operator++() {
        _at = _at.next_sibling();
        return *this;
    }
    ElementIterator operator++(int) {
        ElementIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const ElementIterator& other) const { return _at == other._at; }
    bool operator!=(const ElementIterator& other) const { return _at != other._at; }

private:
    Element _at;
};

class ElementRange {
public:
    explicit ElementRange(Element first) : _first(first) {}
    ElementIterator begin() const { return _first; }
    ElementIterator end() const { return ElementIterator(); }

private:
    ElementIterator _first;
};

class QZ_API Tree {
public:
    // An empty tree: root() is a null handle.
    Tree();
    // The root element ("kor:ProjectFile").
    Element root() const;
    // The element registered under id, or a null handle.
    Element find_id(uint32_t id) const;
    // Number of elements and of registered ids.
    std::size_t size() const;
    std::size_t id_count() const;
    // Bytes the tree holds.
    std::size_t memory_bytes() const;

private:
    friend class Project;
    explicit Tree(std::shared_ptr<const api::TreeData> data);
    std::shared_ptr<const api::TreeData> _data;
};

}  // namespace quenzil
