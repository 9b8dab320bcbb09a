// A program outside the project that uses the high-level layer and the C
// interface next to Expat's UTF-8 build: the library's headers name no Expat
// type and need no macro, so XML_Char stays char here.
//
//   api_consumer SAMPLE MISSING
#include <expat.h>
#include <quenzil/api/quenzil.h>
#include <quenzil/api/quenzil.hpp>

#include <cstdio>
#include <string>

static_assert(sizeof(XML_Char) == 1, "this program uses Expat's UTF-8 build");

namespace {

void XMLCALL CountStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // Expat's UTF-8 build, on its own.
    int elements = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &elements);
    XML_SetStartElementHandler(parser, CountStart);
    const std::string text = "<a><b/><c/></a>";
    XML_Parse(parser, text.c_str(), static_cast<int>(text.size()), 1);
    XML_ParserFree(parser);
    std::printf("expat utf-8 elements %d\n", elements);

    try {
        const quenzil::Project project(argv[1]);
        const quenzil::Tree tree = project.tree();
        std::printf("api level %d entries %zu elements %zu ids %zu\n", project.encryption_level(),
                    project.entries().size(), tree.size(), tree.id_count());
        quenzil::Project missing(argv[2]);
    } catch (const quenzil::Error& e) {
        std::printf("api missing: %s %u\n", e.type().c_str(), e.code());
    }

    qz_version version;
    qz_error* error = qz_error_new();
    if (qz_file_version(argv[1], &version, error) == QZ_OK)
        std::printf("c version %d.%d.%d.%d\n", version.major, version.minor, version.fixed, version.build);
    std::printf("c missing: %d\n", qz_file_version(argv[2], &version, error));
    qz_error_free(error);
    return 0;
}
