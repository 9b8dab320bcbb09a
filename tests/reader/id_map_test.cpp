// The reader's id map against an ordered map that does the same.

#include "quenzil/reader/sax_id_map.h"
#include "quenzil/reader/sax_persist.h"
#include "tests/support/colliding_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// Distinct fake objects: the map only stores and compares the pointers.
ISAXReference* Object(uint32_t n) { return reinterpret_cast<ISAXReference*>(uintptr_t{n} * 16 + 16); }

std::map<uint32_t, ISAXReference*> Contents(const MSAXIdMap& map) {
    std::map<uint32_t, ISAXReference*> seen;
    map.ForEach([&](uint32_t id, ISAXReference* object) {
        EXPECT_TRUE(seen.emplace(id, object).second) << "id " << id << " visited twice";
    });
    return seen;
}

// Sets every id of the sequence in order (the n-th gets Object(n)), then
// checks the map against std::map: contents, size, lookups of every id set
// and of ids around them.
void CheckAgainstModel(const std::vector<uint32_t>& ids) {
    MSAXIdMap map;
    std::map<uint32_t, ISAXReference*> model;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        map.Set(ids[n], Object(uint32_t(n)));
        model[ids[n]] = Object(uint32_t(n));
    }
    EXPECT_EQ(model.size(), map.Size());
    EXPECT_EQ(model, Contents(map));
    for (uint32_t id : ids) {
        for (uint32_t probe : {id - 1, id, id + 1}) {
            ISAXReference* found = Object(999999);
            const auto entry = model.find(probe);
            ASSERT_EQ(entry != model.end(), map.Find(probe, found)) << "id " << probe;
            EXPECT_EQ(entry != model.end() ? entry->second : Object(999999), found) << "id " << probe;
        }
    }
}

std::vector<uint32_t> Generate(std::size_t count, const std::function<uint32_t(uint32_t)>& idOf) {
    std::vector<uint32_t> ids;
    for (uint32_t n = 0; n < count; ++n) ids.push_back(idOf(n));
    return ids;
}

TEST(IdMapTest, AgreesWithAnOrderedMap) {
    const struct {
        const char* name;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"ascending from 0", Generate(20000, [](uint32_t n) { return n; })},
        {"ascending from 1 with gaps", Generate(20000, [](uint32_t n) { return 1 + n * 2; })},
        {"descending", Generate(20000, [](uint32_t n) { return 30000 - n; })},
        {"every id twice, the later wins", Generate(20000, [](uint32_t n) { return n / 2; })},
        {"ascending, then one far id moves all to the hash",
         Generate(20001, [](uint32_t n) { return n < 20000 ? n : 4000000000u; })},
        {"scattered over 32 bits, with repeats",
         Generate(50000, [](uint32_t n) { return (n % 40000) * 2654435761u; })},
        {"extremes", {0, UINT32_MAX, UINT32_MAX - 1, 0, 1, UINT32_MAX}},
        {"ids that share hash slots", Generate(5000, [](uint32_t n) { return n << 20; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckAgainstModel(c.ids);
    }
}

TEST(IdMapTest, NullIsAValueAndClearForgetsEverything) {
    MSAXIdMap map;
    ISAXReference* found = Object(1);
    EXPECT_FALSE(map.Find(0, found));
    map.Set(0, nullptr);
    ASSERT_TRUE(map.Find(0, found));
    EXPECT_EQ(nullptr, found);
    map.Set(4000000000u, Object(2));  // hash form from here on
    map.Clear();
    EXPECT_EQ(0u, map.Size());
    EXPECT_FALSE(map.Find(0, found));
    EXPECT_FALSE(map.Find(4000000000u, found));
    map.Set(3, Object(3));  // usable again after Clear
    ASSERT_TRUE(map.Find(3, found));
    EXPECT_EQ(Object(3), found);
}

// Ids made to share home slots under a fixed mix cost no more probes than
// ids spread at random: within 3 times, counted as slots visited by finding
// every entry once (the cost grows quadratically when they pile up).
TEST(IdMapTest, CollidingIdsCostAboutWhatRandomIdsCost) {
    const uint32_t count = 80000;
    const std::vector<uint32_t> crafted = qtest::CollidingIds(count);
    ASSERT_EQ(qtest::FixedMix(crafted[512]) & 0x1ffff, 0u) << "the ids do not collide under the fixed mix";
    std::mt19937 random(7);
    const std::vector<uint32_t> spread = Generate(count, [&](uint32_t) { return uint32_t(random()); });
    for (const std::vector<uint32_t>* ids : {&crafted, &spread}) CheckAgainstModel(*ids);

    auto probes = [](const std::vector<uint32_t>& ids) {
        MSAXIdMap map;
        for (uint32_t id : ids) map.Set(id, Object(id));
        return map.ProbeCount();
    };
    const uint64_t craftedProbes = probes(crafted);
    const uint64_t spreadProbes = probes(spread);
    EXPECT_LE(craftedProbes, 3 * spreadProbes) << "crafted " << craftedProbes << ", random " << spreadProbes;
}

}  // namespace
