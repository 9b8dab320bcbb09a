/*
 * Answers element queries over a TreeData and builds that TreeData from parse events. TreeBuilder
 * takes Start and End in document order. For each element it appends a node, its text and its
 * attribute values to shared pools, and links the node to its parent through a stack of open
 * elements. Finish adds a closing sentinel node, settles the id tables and makes the attribute
 * views. Element handles then read that storage by index and find where an element's data ends
 * from the following node, while Tree shares ownership of the storage so handles stay valid.
 */
#include "quenzil/api/tree.h"

#include "quenzil/api/error_translation.h"
#include "quenzil/api/tree_data.h"
#include "quenzil/api/utf8_text.h"
#include "quenzil/xml/number_text.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quenzil {

using api::kNoElement;

std::string_view Element::name() const {
    return _tree ? std::string_view(_tree->names[_tree->nodes[_index].name]) : std::string_view();
}

// The text ends where the first attribute value begins when the element has attributes, else where
// the next node's text begins. Example: text "ab" at offset 10 with one attribute value at 12
// gives end 12 and "ab"; with no attributes the next node's textOffset, say 12, gives the same.
std::string_view Element::text() const {
    if (!_tree) return {};
    const api::TreeData::Node& node = _tree->nodes[_index];
    // Reading _index + 1 is always in range for a real element, because Finish appends the
    // sentinel node after the last one.
    const api::TreeData::Node& next = _tree->nodes[_index + 1];
    const uint32_t end = node.firstAttribute < next.firstAttribute
                             ? _tree->attributes[node.firstAttribute].valueOffset
                             : next.textOffset;
    return std::string_view(_tree->bytes).substr(node.textOffset, end - node.textOffset);
}

AttributeRange Element::attributes() const {
    if (!_tree) return {};
    const Attribute* const all = _tree->attributeViews.data();
    // attributeViews is parallel to attributes, so this node's firstAttribute and the next node's
    // serve as bounds into the views.
    return {all + _tree->nodes[_index].firstAttribute, all + _tree->nodes[_index + 1].firstAttribute};
}

std::string_view Element::attribute(std::string_view attributeName, bool* found) const {
    // A linear scan; when a name repeats, the first in document order wins.
    for (const Attribute& attribute : attributes()) {
        if (attribute.name == attributeName) {
            if (found != nullptr) *found = true;
            return attribute.value;
        }
    }
    if (found != nullptr) *found = false;
    return {};
}

std::optional<uint32_t> Element::id() const {
    if (!_tree) return std::nullopt;
    const auto& ids = _tree->idOfElement;
    // idOfElement is sorted by element with one entry per element, so pairing _index with 0 lands
    // on its entry if one exists.
    const auto at = std::lower_bound(ids.begin(), ids.end(), std::make_pair(_index, uint32_t(0)));
    if (at == ids.end() || at->first != _index) return std::nullopt;
    return at->second;
}

Element Element::parent() const {
    if (!_tree || _tree->nodes[_index].parent == kNoElement) return {};
    return {_tree, _tree->nodes[_index].parent};
}

Element Element::first_child() const {
    if (!_tree || _tree->nodes[_index].firstChild == kNoElement) return {};
    return {_tree, _tree->nodes[_index].firstChild};
}

Element Element::next_sibling() const {
    if (!_tree || _tree->nodes[_index].nextSibling == kNoElement) return {};
    return {_tree, _tree->nodes[_index].nextSibling};
}

// The range ends at the default iterator, whose null handle equals what next_sibling returns after
// the last child.
ElementRange Element::children() const { return ElementRange(first_child()); }

Element Element::child(std::string_view childName) const {
    for (const Element& element : children()) {
        if (element.name() == childName) return element;
    }
    return {};
}

Tree::Tree() = default;
Tree::Tree(std::shared_ptr<const api::TreeData> data) : _data(std::move(data)) {}

Element Tree::root() const {
    // The sentinel is not counted, so a tree built from no elements has a null root.
    return _data && _data->ElementCount() > 0 ? Element(_data.get(), 0) : Element();
}

Element Tree::find_id(uint32_t id) const {
    if (!_data) return {};
    const auto& ids = _data->byId;
    // byId is sorted by id with one entry per id after Finish.
    const auto at = std::lower_bound(ids.begin(), ids.end(), std::make_pair(id, uint32_t(0)));
    if (at == ids.end() || at->first != id) return {};
    return {_data.get(), at->second};
}

std::size_t Tree::size() const { return _data ? _data->ElementCount() : 0; }
std::size_t Tree::id_count() const { return _data ? _data->byId.size() : 0; }
std::size_t Tree::memory_bytes() const { return _data ? _data->MemoryBytes() : 0; }

namespace api {

std::size_t TreeData::MemoryBytes() const {
    std::size_t total = sizeof(TreeData) + nodes.MemoryBytes() +
                        attributes.capacity() * sizeof(StoredAttribute) +
                        attributeViews.capacity() * sizeof(Attribute) + bytes.capacity() +
                        names.capacity() * sizeof(std::string) +
                        (byId.capacity() + idOfElement.capacity()) * sizeof(std::pair<uint32_t, uint32_t>);
    // Each name's own buffer is added, with one byte for its terminator.
    for (const std::string& name : names) total += name.capacity() + 1;
    return total;
}

// The builder starts with no names, so "id" is interned first and gets index 0.
TreeBuilder::TreeBuilder() { _idName = _Intern(u"id"); }

// Names are keyed by their UTF-16 form, so a repeated name is converted to UTF-8 only once; each
// new name takes the next index.
uint32_t TreeBuilder::_Intern(const std::u16string& name) {
    const auto found = _nameIndex.find(name);
    if (found != _nameIndex.end()) return found->second;
    const uint32_t index = static_cast<uint32_t>(_data.names.size());
    _data.names.push_back(Utf8(name));
    _nameIndex.emplace(name, index);
    return index;
}

uint32_t TreeBuilder::_Offset() const {
    // Offsets and indexes are 32-bit: a tree holds up to 4 GiB of text.
    if (_data.bytes.size() > std::numeric_limits<uint32_t>::max() ||
        _data.nodes.size() >= std::numeric_limits<uint32_t>::max()) {
        // The node limit stops one short of the maximum because kNoElement, all ones, marks a
        // missing link and must never be a real index.
        ThrowError("quenzil::TreeTooLarge", "the document is too large to be held as a tree");
    }
    return static_cast<uint32_t>(_data.bytes.size());
}

void TreeBuilder::Start(const std::u16string& name, const std::u16string* attributes,
                        std::size_t attributeCount, const std::u16string& text, std::size_t depth) {
    (void)depth;
    const uint32_t index = static_cast<uint32_t>(_data.nodes.size());
    const uint32_t parent = _open.empty() ? kNoElement : _open.back();
    // Braced initialisation runs left to right, so the name is interned before the offset is read;
    // textOffset and firstAttribute mark where this element's data starts in the pools.
    TreeData::Node node{_Intern(name), parent,    kNoElement,
                        kNoElement,    _Offset(), static_cast<uint32_t>(_data.attributes.size())};
    AppendUtf8(_data.bytes, text.data(), text.size());
    // attributes alternates names and values, so pair i has its name at 2i and its value at 2i +
    // 1; reading _Offset after the append gives the value's length and checks the pool limit.
    for (std::size_t i = 0; i < attributeCount; ++i) {
        const uint32_t offset = _Offset();
        AppendUtf8(_data.bytes, attributes[2 * i + 1].data(), attributes[2 * i + 1].size());
        _data.attributes.push_back({_Intern(attributes[2 * i]), offset, _Offset() - offset});
    }
    _data.nodes.push_back(node);
    // _lastChild.back() belongs to the parent, the innermost open element: a first child sets the
    // parent's firstChild, later ones are chained through the previous sibling's nextSibling.
    if (parent != kNoElement) {
        uint32_t& last = _lastChild.back();
        if (last == kNoElement) {
            _data.nodes[parent].firstChild = index;
        } else {
            _data.nodes[last].nextSibling = index;
        }
        last = index;
    }
    // An "id" element registers its parent under the number in its text; a root named "id" or text
    // that does not parse registers nothing.
    if (node.name == _idName && parent != kNoElement) {
        uint32_t id = 0;
        if (quenzil::xml::ReadUInt32(text, &id)) _data.byId.emplace_back(id, parent);
    }
    // This element becomes the parent of whatever starts before its End, with no child yet.
    _open.push_back(index);
    _lastChild.push_back(kNoElement);
}

void TreeBuilder::End(const std::u16string& name, std::size_t depth) {
    (void)name;
    (void)depth;
    // Only the stacks are popped, so the events must arrive balanced; name and depth are not
    // checked.
    _open.pop_back();
    _lastChild.pop_back();
}

std::shared_ptr<const TreeData> TreeBuilder::Finish() {
    // The sentinel's offsets close the last element's text and attributes.
    _data.nodes.push_back(
        {0, kNoElement, kNoElement, kNoElement, _Offset(), static_cast<uint32_t>(_data.attributes.size())});
    // Registrations in document order: the element keeps its last id, the id
    // its last element.
    for (const auto& [id, element] : _data.byId) _data.idOfElement.emplace_back(element, id);
    // stable_sort keeps document order among equal keys, so lastOfEach keeps the latest
    // registration. Example: (3,7) then (3,9) leaves (3,9).
    std::stable_sort(_data.idOfElement.begin(), _data.idOfElement.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Compacts each run of equal first values in place, overwriting the kept entry with every
    // later one.
    auto lastOfEach = [](auto& pairs) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (kept > 0 && pairs[kept - 1].first == pairs[i].first) {
                pairs[kept - 1] = pairs[i];
            } else {
                pairs[kept++] = pairs[i];
            }
        }
        pairs.resize(kept);
        pairs.shrink_to_fit();
    };
    lastOfEach(_data.idOfElement);
    std::stable_sort(_data.byId.begin(), _data.byId.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Example: (5,2) then (5,8) leaves (5,8), so find_id(5) returns element 8.
    lastOfEach(_data.byId);

    _data.attributes.shrink_to_fit();
    // The name map is not needed once the data moves out; the builder is spent.
    _nameIndex.clear();
    // The views are made where the pools stay: a short string moves its bytes.
    auto tree = std::make_shared<TreeData>(std::move(_data));
    // Views are built in attribute order, so their indexes match the stored attributes.
    tree->attributeViews.reserve(tree->attributes.size());
    for (const TreeData::StoredAttribute& attribute : tree->attributes) {
        tree->attributeViews.push_back(
            {tree->names[attribute.name],
             std::string_view(tree->bytes).substr(attribute.valueOffset, attribute.valueLength)});
    }
    return tree;
}

}  // namespace api
}  // namespace quenzil
