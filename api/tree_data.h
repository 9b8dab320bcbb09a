#pragma once
// The storage of a Tree: elements in document order in one flat array, their
// texts and attribute values in one byte pool, names interned. An element's
// text and attributes end where the next element's begin, so an element
// record holds only where they start. In the pool an element's text comes
// first, then its attribute values.

#include "quenzil/api/document_parser.h"
#include "quenzil/api/event.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quenzil::api {

constexpr uint32_t kNoElement = 0xFFFFFFFF;

// An array that grows by fixed pages, so growing it never copies what it
// holds: a tree's peak memory stays close to what it keeps.
template <class T>
class PagedArray {
public:
    static constexpr uint32_t kPageShift = 16;
    static constexpr uint32_t kPageSize = uint32_t{1} << kPageShift;

    T& operator[](std::size_t i) { return _pages[i >> kPageShift][i & (kPageSize - 1)]; }
    const T& operator[](std::size_t i) const { return _pages[i >> kPageShift][i & (kPageSize - 1)]; }
    void push_back(const T& value) {
        if (_size == _pages.size() * kPageSize) _pages.emplace_back(new T[kPageSize]);
        (*this)[_size++] = value;
    }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    std::size_t MemoryBytes() const {
        return _pages.capacity() * sizeof(std::unique_ptr<T[]>) + _pages.size() * kPageSize * sizeof(T);
    }

private:
    std::vector<std::unique_ptr<T[]>> _pages;
    std::size_t _size = 0;
};

struct TreeData {
    struct Node {
        uint32_t name;  // into names
        uint32_t parent;
        uint32_t firstChild;
        uint32_t nextSibling;
        uint32_t textOffset;      // into bytes
        uint32_t firstAttribute;  // into attributes
    };
    struct StoredAttribute {
        uint32_t name;  // into names
        uint32_t valueOffset;
        uint32_t valueLength;
    };
    // One more node than there are elements: the last one only marks where
    // the texts and attributes of the last element end.
    PagedArray<Node> nodes;
    std::vector<StoredAttribute> attributes;
    // The attributes as views, made once the pools are final.
    std::vector<Attribute> attributeViews;
    std::string bytes;
    std::vector<std::string> names;
    // (id, element), sorted by id, one entry per id; and (element, id),
    // sorted by element.
    std::vector<std::pair<uint32_t, uint32_t>> byId;
    std::vector<std::pair<uint32_t, uint32_t>> idOfElement;

    std::size_t ElementCount() const { return nodes.empty() ? 0 : nodes.size() - 1; }
    std::size_t MemoryBytes() const;
};

// Builds a TreeData from the events of a document.
class TreeBuilder : public DocumentSink {
public:
    TreeBuilder();
    void Start(const std::u16string& name, const std::u16string* attributes, std::size_t attributeCount,
               const std::u16string& text, std::size_t depth) override;
    void End(const std::u16string& name, std::size_t depth) override;
    // The finished tree (the builder is spent).
    std::shared_ptr<const TreeData> Finish();

private:
    uint32_t _Intern(const std::u16string& name);
    uint32_t _Offset() const;

    TreeData _data;
    std::unordered_map<std::u16string, uint32_t> _nameIndex;
    // The open elements, outermost first, and the last child of each so far.
    std::vector<uint32_t> _open;
    std::vector<uint32_t> _lastChild;
    uint32_t _idName;
    std::string _scratch;
};

}  // namespace quenzil::api
