/*
 * Reads symbol names and values straight from an ELF file's section headers, without going through
 * the dynamic loader. ReadElfSymbols loads the whole file into memory, checks the magic bytes and
 * picks the 32- or 64-bit record types from the class byte. SymbolsOf then walks the section
 * headers and reads the entries of each SHT_SYMTAB section, taking their names from the string
 * table that the section's sh_link names. Every fixed-size read goes through ReadAt, which checks
 * it against the file's length. Demangle turns the stored names into readable C++ ones for
 * matching.
 */
#include "tests/exports/elf_symbols.h"

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace qtest {
namespace {

template <typename T>
bool ReadAt(const std::string& file, uint64_t offset, T* out) {
    // The test is written as a subtraction so that a large offset cannot overflow. For example,
    // offset 10 in a 12-byte file with an 8-byte T fails, since 12 - 10 < 8.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

// The symbols of one ELF class: Ehdr, Shdr and Sym are its three record types.
template <typename Ehdr, typename Shdr, typename Sym>
std::vector<ElfSymbol> SymbolsOf(const std::string& file) {
    std::vector<ElfSymbol> symbols;
    Ehdr header;
    if (!ReadAt(file, 0, &header)) return symbols;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr table, strings;
        if (!ReadAt(file, header.e_shoff + uint64_t(i) * header.e_shentsize, &table)) break;
        // A table whose entry size differs from this class's Sym is skipped rather than misread.
        if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(Sym)) continue;
        if (!ReadAt(file, header.e_shoff + uint64_t(table.sh_link) * header.e_shentsize, &strings)) break;
        for (uint64_t at = 0; at + sizeof(Sym) <= table.sh_size; at += sizeof(Sym)) {
            Sym symbol;
            // A name offset past the string table ends the scan of this table, but the symbols
            // already read are kept.
            if (!ReadAt(file, table.sh_offset + at, &symbol) || symbol.st_name >= strings.sh_size) break;
            const char* name = file.data() + strings.sh_offset + symbol.st_name;
            // strnlen caps each name at the end of the string table, so an unterminated last name
            // is cut off there.
            symbols.push_back({std::string(name, strnlen(name, strings.sh_size - symbol.st_name)),
                               uint64_t(symbol.st_value)});
        }
    }
    return symbols;
}

}  // namespace

std::vector<ElfSymbol> ReadElfSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string file(std::istreambuf_iterator<char>(in), {});
    // A file shorter than the identification bytes, a file without the magic, or a class other
    // than 32 or 64 bit all give an empty list.
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return {};
    switch (file[EI_CLASS]) {
        case ELFCLASS64:
            return SymbolsOf<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file);
        case ELFCLASS32:
            return SymbolsOf<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file);
        default:
            return {};
    }
}

std::string Demangle(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    // A status of 0 means success. Any other status, for example for a plain C name like
    // FileVersion, returns the input unchanged.
    return status == 0 && text ? std::string(text.get()) : name;
}

}  // namespace qtest
