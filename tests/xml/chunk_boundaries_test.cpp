// The sample project documents fed to the event layer in pieces of a few
// bytes give exactly the events of one whole read. They hold what the reader
// meets in real files: a declaration, comments, white space between elements,
// nested objects and text split across pieces.

#include "tests/xml/event_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::string SampleDocument(const std::string& name) {
    std::ifstream in(std::string(QUENZIL_SAMPLE_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> EventsOf(const std::string& bytes, std::size_t chunk) {
    xmltest::EventRecorder recorder;
    recorder.ParseChunks(bytes, chunk);
    return recorder.events;
}

struct Sample {
    const char* label;
    const char* file;
};

class SampleChunks : public ::testing::TestWithParam<std::tuple<Sample, std::size_t>> {};

TEST_P(SampleChunks, SameEventsAsOneRead) {
    const auto& [sample, chunk] = GetParam();
    const std::string bytes = SampleDocument(sample.file);
    ASSERT_FALSE(bytes.empty()) << sample.file;
    const auto whole = EventsOf(bytes, bytes.size());
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(EventsOf(bytes, chunk == xmltest::kWholeDocument ? bytes.size() : chunk), whole);
}

constexpr Sample kSamples[] = {{"Shed", "shed.xml"}, {"VersionOnly", "version-only.xml"}};

INSTANTIATE_TEST_SUITE_P(Samples, SampleChunks,
                         ::testing::Combine(::testing::ValuesIn(kSamples),
                                            ::testing::ValuesIn(xmltest::kChunkSizes)),
                         [](const auto& info) { return xmltest::ChunkedName(info.param); });

}  // namespace
