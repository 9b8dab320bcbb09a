// The high-level layer against the handler interface, in one run:
//   - a streaming pass over a 256 MiB document (every element's name and
//     text), handed to a callback and taken through EventStream, against an
//     ISAXPersist handler doing the same: target at most 1.10x;
//   - the in-memory tree of a 64 MiB document: at most 3x the document's
//     size in memory and at most 2x the streaming pass's time.
// Times are process CPU times, the better of two runs of each side.
//
//   api_bench DIR   (makes DIR/api-256m.kpf and DIR/api-64m.kpf when missing)
// The tree's peak memory is measured in a child process of the same program.

#include "quenzil/api/quenzil.hpp"
#include "quenzil/platform/code_page.h"
#include "quenzil/reader/sax_reader.h"
#include "quenzil/writer/project_writer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Objects with an id, a name, a value and a reference, as loaders see them.
std::string Document(std::size_t bytes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kor:ProjectFile>\n";
    xml.reserve(bytes + 256);
    for (unsigned long n = 1; xml.size() < bytes; ++n) {
        const std::string id = std::to_string(n);
        xml += "<Obj><id>" + id + "</id><Name>object " + id + "</Name><Value>" +
               std::to_string(n * 7919 % 100000) + "</Value><Ref>" + std::to_string(n / 2) + "</Ref></Obj>\n";
    }
    return xml + "</kor:ProjectFile>\n";
}

std::string Make(const std::filesystem::path& dir, const char* name, std::size_t mib) {
    const std::filesystem::path path = dir / name;
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "making %s\n", path.string().c_str());
        quenzil::writer::WriteProjectFile(path.u16string(), Document(mib << 20));
    }
    return path.string();
}

double CpuSeconds(const std::function<void()>& work) {
    const std::clock_t start = std::clock();
    work();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

double Best(const std::function<void()>& work) { return std::min(CpuSeconds(work), CpuSeconds(work)); }

// The handler interface doing what the event pass does: every element's name
// and text reach the caller.
class TakeEverything : public ISAXPersist {
public:
    bool HandleTag(const std::u16string& name, MSAXReader* reader) override {
        reader->ReadValue(_text);
        bytes += name.size() + _text.size();
        reader->PushTagHandler(this);
        return true;
    }
    void HandleEndTag(const std::u16string& name) override { bytes += name.size(); }
    void SetId(uint32_t) override { ++bytes; }
    std::size_t bytes = 0;

private:
    std::u16string _text;
};

std::size_t HandlerPass(const std::string& path) {
    MSAXReader reader;
    reader.SetKeepIds(false);
    TakeEverything handler;
    reader.Parse(path, &handler);
    return handler.bytes;
}

// The pass handed to a callback, and the same pass taken event by event.
std::size_t CallbackPass(const std::string& path) {
    std::size_t bytes = 0;
    quenzil::Project(path).for_each_event(
        [&](const quenzil::Event& event) { bytes += event.name.size() + event.text.size(); });
    return bytes;
}

std::size_t StreamPass(const std::string& path) {
    quenzil::EventStream events = quenzil::Project(path).events();
    quenzil::Event event;
    std::size_t bytes = 0;
    while (events.next(event)) bytes += event.name.size() + event.text.size();
    return bytes;
}

// Resident memory now and at its peak, in bytes.
void Rss(std::size_t* now, std::size_t* peak) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kib = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %llu", &kib) == 1) *now = std::size_t(kib) * 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %llu", &kib) == 1) *peak = std::size_t(kib) * 1024;
    }
}

void Row(const char* what, double ours, double baseline, const char* unit, double ratio, double limit) {
    std::printf("%-62s %10.3f %10.3f %s  %5.2fx  <= %.2f  %s\n", what, ours, baseline, unit, ratio, limit,
                ratio <= limit ? "met" : "NOT MET");
}

}  // namespace

// api_bench tree FILE: builds the tree of FILE and prints the resident memory
// before, the peak after, the bytes the tree holds and its elements.
int TreeProcess(const char* path) {
    const quenzil::Project project(path);
    std::size_t rssBefore = 0;
    std::size_t peak = 0;
    Rss(&rssBefore, &peak);
    const quenzil::Tree tree = project.tree();
    std::size_t rssAfter = 0;
    Rss(&rssAfter, &peak);
    std::printf("%zu %zu %zu %zu\n", rssBefore, peak, tree.memory_bytes(), tree.size());
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "tree") return TreeProcess(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: api_bench DIR\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    const std::string big = Make(argv[1], "api-256m.kpf", 256);
    const std::string mid = Make(argv[1], "api-64m.kpf", 64);
    try {
        std::size_t handlerBytes = 0;
        std::size_t eventBytes = 0;
        const double handler = Best([&] { handlerBytes = HandlerPass(big); });
        const double callback = Best([&] { eventBytes = CallbackPass(big); });
        const double stream = Best([&] { StreamPass(big); });
        std::printf("%-62s %10s %10s\n", "case", "ours", "baseline");
        Row("event pass (callback), 256 MiB document, vs handler interface", callback, handler, "s",
            callback / handler, 1.10);
        Row("event pass (EventStream::next), 256 MiB, vs handler interface", stream, handler, "s",
            stream / handler, 1.10);

        const double midEvents = Best([&] { CallbackPass(mid); });
        // The tree is built in a process of its own, so its peak memory is
        // its own and not memory this one freed and kept.
        std::size_t rssBefore = 0;
        std::size_t peakAfter = 0;
        std::size_t held = 0;
        std::size_t elements = 0;
        const std::string command = std::string(argv[0]) + " tree '" + mid + "'";
        FILE* const child = popen(command.c_str(), "r");
        if (child == nullptr ||
            std::fscanf(child, "%zu %zu %zu %zu", &rssBefore, &peakAfter, &held, &elements) != 4) {
            std::fprintf(stderr, "api_bench: the tree process failed\n");
            return 1;
        }
        pclose(child);
        const double tree = Best([&] { quenzil::Project(mid).tree(); });
        const double documentBytes = double(quenzil::Project(mid).find_entry("header.xml")->size);
        Row("tree of a 64 MiB document, time vs event pass", tree, midEvents, "s", tree / midEvents, 2.0);
        Row("tree of a 64 MiB document, bytes held vs document", held / 1048576.0, documentBytes / 1048576.0,
            "MiB", held / documentBytes, 3.0);
        Row("tree of a 64 MiB document, peak RSS growth vs document",
            double(peakAfter - std::min(peakAfter, rssBefore)) / 1048576.0, documentBytes / 1048576.0, "MiB",
            double(peakAfter - std::min(peakAfter, rssBefore)) / documentBytes, 3.0);
        std::printf("(%zu elements; %zu and %zu bytes of names and text seen by the two passes)\n", elements,
                    eventBytes, handlerBytes);
    } catch (const quenzil::Error& e) {
        std::fprintf(stderr, "api_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
