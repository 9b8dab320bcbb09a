// The reader's id map fed ids made to collide under a fixed mix, against ids
// spread at random: time to register and then find every id, and the probes
// that takes (counter "probes": slots visited by finding every entry once).
//
//   id_map_bench [benchmark flags]
//
// BM_IdMap/<crafted>/<count>: crafted 0 is the random baseline, 1 the
// colliding ids. bench/run prints the ratio of the two.

#include "quenzil/reader/sax_id_map.h"
#include "tests/support/colliding_ids.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<uint32_t> Ids(bool crafted, uint32_t count) {
    if (crafted) return qtest::CollidingIds(count);
    std::mt19937 random(count);
    std::vector<uint32_t> ids(count);
    for (uint32_t& id : ids) id = uint32_t(random());
    return ids;
}

void BM_IdMap(benchmark::State& state) {
    const std::vector<uint32_t> ids = Ids(state.range(0) != 0, uint32_t(state.range(1)));
    uint64_t probes = 0;
    for (auto _ : state) {
        MSAXIdMap map;
        for (uint32_t id : ids) map.Set(id, nullptr);
        ISAXReference* found = nullptr;
        std::size_t hits = 0;
        for (uint32_t id : ids) hits += map.Find(id, found) ? 1 : 0;
        if (hits != ids.size()) state.SkipWithError("an id was not found");
        benchmark::DoNotOptimize(hits);
        probes = map.ProbeCount();
    }
    state.counters["probes"] = double(probes);
}

BENCHMARK(BM_IdMap)->ArgsProduct({{0, 1}, {80000, 320000}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
