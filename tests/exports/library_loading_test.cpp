// Loads the shared library as an installer would and checks what it exports
// and what its loading does. This program links nothing of the library, so
// every symbol it sees comes from the loaded module.
#include "quenzil/errors/sax_error.h"
#include "quenzil/exports/version_registry.h"
#include "tests/exports/elf_symbols.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const char kLibrary[] = QZ_LIBRARY_FILE;
const char kSiblingSoname[] = QZ_SIBLING_SONAME;
const char kNullSibling[] = QZ_NULL_SIBLING_FILE;

// The exact mangled names of the exported data and accessor symbols, as dlsym and the dynamic
// symbol table need them.
const char kInfoSymbol[] = "_ZN19Quenzil_02_00_00_0019__g_korlibrary_infoE";
const char kVersionSymbol[] = "_ZN19Quenzil_02_00_00_0011__g_versionE";
const char kAccessorSymbol[] = "_ZN18KorSax_08_00_00_0019__GetKorLibraryInfoEv";
const char kSiblingInfoSymbol[] = "_ZN18KorSax_08_00_00_0019__g_korlibrary_infoE";

bool IsLoaded(const char* file) {
    // RTLD_NOLOAD only looks for a module that is already loaded and loads nothing. The handle it
    // returns still adds a reference, hence the dlclose.
    void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// Output lines of a command.
std::vector<std::string> Lines(const std::string& command) {
    std::vector<std::string> lines;
    // The command runs through the shell, and a failed popen gives no lines.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[4096];
    // A line longer than the buffer comes back from fgets in more than one piece.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

// Names of the defined dynamic symbols, as nm prints them (demangled or not).
std::set<std::string> DynamicSymbols(bool demangle) {
    std::set<std::string> names;
    for (const std::string& line :
         Lines(std::string(QZ_NM) + " -D --defined-only " + (demangle ? "-C " : "") + kLibrary)) {
        // "<address> <type> <name>"; the name may contain spaces when demangled.
        size_t type = line.find(' ');
        // nm prints an address, a space, one type letter and another space, so the name starts
        // three characters after the first space. For example, "0000000000001234 T FileVersion"
        // gives "FileVersion". Lines without a space are skipped.
        if (type != std::string::npos && type + 3 <= line.size()) names.insert(line.substr(type + 3));
    }
    return names;
}

// The raw names check the plain C entry points and the exact mangled data symbols. The demangled
// names check that every export starts with an allowed prefix and that none belongs to std.
TEST(SharedLibrary, ExportsTheInterfaceAndNothingElse) {
    std::set<std::string> raw = DynamicSymbols(false);
    ASSERT_FALSE(raw.empty()) << "nm gave nothing for " << kLibrary;
    // A set holds each name at most once, so a count of 1 means the symbol is present.
    for (const char* name : {"FileVersion", "ConvertToUnicode", kInfoSymbol, kVersionSymbol, kAccessorSymbol})
        EXPECT_EQ(raw.count(name), 1u) << name;

    // The allowed starts of demangled names. An entry ending in '(' admits one function name only,
    // so "quenzil::SetAnsiCodePage(" would not admit a longer name that merely begins the same
    // way.
    const char* const ours[] = {
        "ConvertToUnicode", "FileVersion", "Quenzil_02_00_00_00::", "KorSax_08_00_00_00::",
        "KorLibraryVersion::", "MXMLExpat::", "MTagStack::_PushSlow(", "MSAX", "MZip", "ISAX",
        "typeinfo for ", "typeinfo name for ", "vtable for ", "VTT for ", "virtual thunk to ",
        "non-virtual thunk to ", "quenzil::DescribeError(", "quenzil::ErrorText[",
        "quenzil::SetDebugOutputSink(", "quenzil::SetMessageBoxSink(", "quenzil::SetAnsiCodePage(",
        "quenzil::GetAnsiCodePage(",
        // The high-level layer and its C interface (api/).
        "quenzil::Project::", "quenzil::Tree::", "quenzil::Element::", "quenzil::EntryStream::",
        "quenzil::EventStream::", "quenzil::Writer::", "quenzil::Error::", "quenzil::file_version(",
        "quenzil::parse_blob_value(", "quenzil::blob_value_text[", "qz_"};
    for (const std::string& name : DynamicSymbols(true)) {
        bool known = false;
        // rfind(prefix, 0) == 0 tests whether the name starts with the prefix.
        for (const char* prefix : ours) known = known || name.rfind(prefix, 0) == 0;
        EXPECT_TRUE(known) << name;
        EXPECT_NE(name.rfind("std::", 0), 0u) << name;
        // Catches typeinfo, vtables and similar symbols for std types. Their names pass the prefix
        // check through "typeinfo for " and the like, but continue with std::.
        EXPECT_EQ(name.find("for std::"), std::string::npos) << name;
    }
}

// Opens the library, checks what loading did, and closes it again.
class LoadedLibrary : public ::testing::Test {
protected:
    // Closing must drop the last reference. If the module is still present afterwards, something
    // done while loading kept it loaded.
    void TearDown() override {
        if (_library != nullptr) {
            EXPECT_EQ(dlclose(_library), 0);
            EXPECT_FALSE(IsLoaded(kLibrary)) << "the library stayed loaded";
        }
    }

    void Load() {
        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so lookups go through
        // this handle.
        _library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        // A fatal failure here ends only Load. Because _library stays null, TearDown then skips
        // dlclose.
        ASSERT_NE(_library, nullptr) << dlerror();
    }

    template <typename T>
    T* Symbol(const char* name) {
        // A missing symbol is recorded as a failure and returned as null.
        void* address = dlsym(_library, name);
        EXPECT_NE(address, nullptr) << name;
        return static_cast<T*>(address);
    }

    // Null until Load succeeds. A test that closes the library itself clears this, so that
    // TearDown does not close it a second time.
    void* _library = nullptr;
};

TEST_F(LoadedLibrary, RegistryHoldsExactlyTheLibraryRecord) {
    Load();
    auto info = *Symbol<const char16_t* const>(kInfoSymbol);
    auto* version = Symbol<KorLibraryVersion>(kVersionSymbol);
    ASSERT_NE(version, nullptr);
    // The exported record must point at the exported identity string.
    EXPECT_EQ(version->info, info);

    // The registry's accessor is not exported: find it in the full symbol
    // table and call it at the library's load address.
    uint64_t offset = 0;
    // If several symbols match, the last one wins. The value is the function's address in the
    // file, which the load bias must be added to.
    for (const qtest::ElfSymbol& symbol : qtest::ReadElfSymbols(kLibrary))
        if (qtest::Demangle(symbol.name) == "quenzil::GetVersionRegistry()") offset = symbol.value;
    // An offset of zero means no symbol matched, as happens with a stripped library.
    ASSERT_NE(offset, 0u) << "no symbol table in " << kLibrary;
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(_library, RTLD_DI_LINKMAP, &map), 0);
    // l_addr is the offset between the file's addresses and where the library was loaded, so
    // adding the symbol value gives the function's address in this process.
    auto registry = reinterpret_cast<quenzil::VersionRegistry& (*)()>(map->l_addr + offset);
    const std::vector<KorLibraryVersion*>& records = registry().Records();
    // Exactly one record may be registered: the library's own.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], version);
    EXPECT_EQ(records[0]->info, info);
}

TEST_F(LoadedLibrary, AccessorReturnsTheSiblingsPointer) {
    Load();
    // Looking up the soname with RTLD_NOLOAD finds the sibling only if loading the library brought
    // it in. The extra reference is dropped at the end.
    void* sibling = dlopen(kSiblingSoname, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(sibling, nullptr) << "the library did not load its sibling";
    auto* siblingInfo = static_cast<const char16_t* const*>(dlsym(sibling, kSiblingInfoSymbol));
    ASSERT_NE(siblingInfo, nullptr);
    ASSERT_NE(*siblingInfo, nullptr);
    auto accessor = reinterpret_cast<const char16_t* (*)()>(dlsym(_library, kAccessorSymbol));
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor(), *siblingInfo);
    dlclose(sibling);
}

TEST_F(LoadedLibrary, AccessorPassesOnANullSiblingPointer) {
    void* nullSibling = dlopen(kNullSibling, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(nullSibling, nullptr) << dlerror();
    Load();
    auto accessor = reinterpret_cast<const char16_t* (*)()>(dlsym(_library, kAccessorSymbol));
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor(), nullptr);
    EXPECT_EQ(dlclose(_library), 0);
    _library = nullptr;
    EXPECT_EQ(dlclose(nullSibling), 0);
}

// The installer's view: both entry points found by their plain names, and the
// library's exceptions caught by the caller.
TEST_F(LoadedLibrary, EntryPointsWorkAcrossTheModuleBoundary) {
    Load();
    auto convert = reinterpret_cast<bool (*)(const char*, const char*)>(dlsym(_library, "ConvertToUnicode"));
    auto fileVersion = reinterpret_cast<void (*)(const char*, int32_t*, int32_t*, int32_t*, int32_t*)>(
        dlsym(_library, "FileVersion"));
    ASSERT_NE(convert, nullptr);
    ASSERT_NE(fileVersion, nullptr);

    char dir[] = "/tmp/quenzil-load-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/in.txt", out = std::string(dir) + "/out.txt";
    // The input mixes one CR LF with a final character that has no line end.
    std::ofstream(in, std::ios::binary) << "A\r\nB";
    EXPECT_TRUE(convert(in.c_str(), out.c_str()));
    std::ifstream result(out, std::ios::binary);
    // The expected bytes are FF FE, then each character as a UTF-16 unit with its low byte first.
    // The explicit length of 10 keeps the embedded zero bytes.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), std::string("\xFF\xFE"
                                                                                   "A\0\r\0\n\0"
                                                                                   "B\0",
                                                                                   10));

    int32_t numbers[4] = {1, 2, 3, 4};
    try {
        // A text file is not a project container, so the call throws MFileOpenRead. Catching it by
        // type here shows that the exception crosses the module boundary intact.
        fileVersion(in.c_str(), &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
        ADD_FAILURE() << "a text file passed for a project file";
    } catch (const MSAXError::MFileOpenRead& e) {
        EXPECT_EQ(e.code, 525u);
    }
    // The failed call must leave the caller's numbers as they were.
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
}

}  // namespace
