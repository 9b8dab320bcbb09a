// Blob windows over one large deflated entry, read through MSAXReader::Parse
// with a handler that reads every window: 100 windows moving forward through
// the entry against 100 windows alternating between its start and its end,
// where every step to the end restarts from the inflate checkpoint nearest
// the window (the first one inflates the whole entry and takes them).
//
//   blob_window_bench [benchmark flags]
//
// The project file (one 100 MiB deflated entry) is written once into the
// temporary directory.

#include "quenzil/archive/blob/blob_file_info.h"
#include "quenzil/reader/sax_reader.h"
#include "quenzil/writer/project_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kWindows = 100;
constexpr int32_t kWindowSize = 4096;
constexpr int32_t kEntrySize = 100 << 20;

// Writes the project file once per pattern and returns its path.
const std::u16string& ProjectPath(bool alternating) {
    static std::u16string paths[2];
    std::u16string& path = paths[alternating ? 1 : 0];
    if (!path.empty()) return path;
    // Text-like bytes that deflate about as well as real blob data does.
    std::string entry;
    entry.reserve(kEntrySize);
    for (uint32_t n = 1; entry.size() < size_t(kEntrySize); ++n)
        entry += std::to_string(n * 2654435761u) + ' ';
    entry.resize(kEntrySize);
    std::string document = "<kor:ProjectFile>";
    for (int k = 0; k < kWindows; ++k) {
        const int32_t step = (kEntrySize - kWindowSize) / (kWindows - 1);
        const int32_t offset = alternating ? (k % 2 == 0 ? 0 : kEntrySize - kWindowSize) : k * step;
        document += "<blob>" + std::to_string(offset) + " " + std::to_string(kWindowSize) + " big</blob>";
    }
    document += "</kor:ProjectFile>";
    quenzil::writer::ProjectFileOptions options;
    options.extraEntries.push_back({"big", std::move(entry), eSAXCompressionDefault});
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        (alternating ? "quenzil_windows_alternating.kpf" : "quenzil_windows_forward.kpf");
    path = file.u16string();
    quenzil::writer::WriteProjectFile(path, document, options);
    return path;
}

// Reads every blob value it is offered, to its end.
class WindowReadingHandler : public ISAXPersist {
public:
    bool HandleTag(const std::u16string&, MSAXReader* reader) override {
        ISAXBlobRead* blob = nullptr;
        if (reader->ReadValue(blob) && blob != nullptr) {
            char buffer[kWindowSize];
            bytes += blob->GetContext()->fileInfo->ReadBuffer(buffer, sizeof buffer);
        }
        return true;
    }
    int64_t bytes = 0;
};

void BM_BlobWindows(benchmark::State& state) {
    const std::u16string& path = ProjectPath(state.range(0) != 0);
    for (auto _ : state) {
        MSAXReader reader;
        WindowReadingHandler handler;
        reader.Parse(path, &handler);
        if (handler.bytes != int64_t(kWindows) * kWindowSize) state.SkipWithError("windows read short");
        benchmark::DoNotOptimize(handler.bytes);
    }
}
// 0: windows moving forward; 1: alternating between the start and the end.
BENCHMARK(BM_BlobWindows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
