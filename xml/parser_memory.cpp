/*
 * Supplies Expat with allocation functions that charge each block to a per-thread byte account.
 * ParserMemoryScope installs an account pointer in a thread value for its lifetime. BoundedMalloc
 * stores that pointer and the size in a header before each block, and BoundedRealloc and
 * BoundedFree later adjust the stored account, not the current one. With no account installed,
 * blocks still get a header but nothing is counted.
 */
#include "quenzil/xml/parser_memory.h"

#include "quenzil/platform/thread_value.h"

#include <cstdint>
#include <cstdlib>

namespace quenzil::xml {
namespace {

// The account of the parser that the current thread is creating or running.
struct BudgetTag;
using ThreadBudget = platform::ThreadValue<BudgetTag>;

std::size_t* CurrentBudget() { return reinterpret_cast<std::size_t*>(ThreadBudget::Get()); }

// Every block starts with its account and size; the header keeps the
// alignment that malloc gives.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    std::size_t* budget;
    std::size_t size;
};

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// held is what the block already has, so growing charges only wanted - held and shrinking always
// passes; the first test keeps sizeof(BlockHeader) + wanted from wrapping.
bool Affordable(const std::size_t* budget, std::size_t held, std::size_t wanted) {
    if (wanted > SIZE_MAX - sizeof(BlockHeader)) return false;
    return budget == nullptr || wanted <= held || wanted - held <= kMaxParserMemory - *budget;
}

void* BoundedMalloc(std::size_t size) {
    std::size_t* budget = CurrentBudget();
    if (!Affordable(budget, 0, size)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) return nullptr;
    header->budget = budget;
    header->size = size;
    if (budget != nullptr) *budget += size;
    return header + 1;
}

void BoundedFree(void* block) {
    if (block == nullptr) return;
    BlockHeader* header = HeaderOf(block);
    if (header->budget != nullptr) *header->budget -= header->size;
    std::free(header);
}

void* BoundedRealloc(void* block, std::size_t size) {
    if (block == nullptr) return BoundedMalloc(size);
    BlockHeader* header = HeaderOf(block);
    std::size_t* budget = header->budget;
    const std::size_t old = header->size;
    // When growth is refused or realloc fails, null is returned with the old block and its charge
    // untouched.
    if (!Affordable(budget, old, size)) return nullptr;
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (moved == nullptr) return nullptr;
    moved->size = size;
    if (budget != nullptr) *budget = *budget - old + size;
    return moved + 1;
}

const XML_Memory_Handling_Suite kSuite = {BoundedMalloc, BoundedRealloc, BoundedFree};

}  // namespace

// Scopes nest: each saves the account in effect, and its destructor puts it back.
ParserMemoryScope::ParserMemoryScope(std::size_t* budget) : _previous(CurrentBudget()) {
    ThreadBudget::Set(reinterpret_cast<std::uintptr_t>(budget));
}

ParserMemoryScope::~ParserMemoryScope() { ThreadBudget::Set(reinterpret_cast<std::uintptr_t>(_previous)); }

const XML_Memory_Handling_Suite* BoundedMemorySuite() { return &kSuite; }

}  // namespace quenzil::xml
