// Blob values naming many entries, read through MSAXReader::Parse with a
// handler that reads every blob value: names in directory order against the
// same names in reverse order, where each lookup has to find an entry before
// the current one.
//
//   blob_lookup_bench [benchmark flags]
//
// The project file (20,000 stored entries of 16 bytes, one blob element per
// entry) is written once into the temporary directory.

#include "quenzil/archive/blob/blob_file_info.h"
#include "quenzil/reader/sax_reader.h"
#include "quenzil/writer/project_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kEntries = 20000;

std::string EntryName(int i) { return "blob_" + std::to_string(100000 + i); }

// Writes the project file once per order and returns its path.
const std::u16string& ProjectPath(bool reverse) {
    static std::u16string paths[2];
    std::u16string& path = paths[reverse ? 1 : 0];
    if (!path.empty()) return path;
    std::string document = "<kor:ProjectFile>";
    quenzil::writer::ProjectFileOptions options;
    for (int k = 0; k < kEntries; ++k) {
        const int i = reverse ? kEntries - 1 - k : k;
        document += "<blob>0 16 " + EntryName(i) + "</blob>";
        options.extraEntries.push_back(
            {EntryName(k), std::string(16, char('a' + k % 26)), eSAXCompressionNone});
    }
    document += "</kor:ProjectFile>";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        (reverse ? "quenzil_lookup_reverse.kpf" : "quenzil_lookup_forward.kpf");
    path = file.u16string();
    quenzil::writer::WriteProjectFile(path, document, options);
    return path;
}

// Reads every blob value it is offered, to its end.
class BlobReadingHandler : public ISAXPersist {
public:
    bool HandleTag(const std::u16string&, MSAXReader* reader) override {
        ISAXBlobRead* blob = nullptr;
        if (reader->ReadValue(blob) && blob != nullptr) {
            char buffer[64];
            bytes += blob->GetContext()->fileInfo->ReadBuffer(buffer, sizeof buffer);
        }
        return true;
    }
    int64_t bytes = 0;
};

void BM_BlobLookups(benchmark::State& state) {
    const std::u16string& path = ProjectPath(state.range(0) != 0);
    for (auto _ : state) {
        MSAXReader reader;
        BlobReadingHandler handler;
        reader.Parse(path, &handler);
        if (handler.bytes != int64_t(kEntries) * 16) state.SkipWithError("blob values read short");
        benchmark::DoNotOptimize(handler.bytes);
    }
}
// 0: names in directory order; 1: in reverse order.
BENCHMARK(BM_BlobLookups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
