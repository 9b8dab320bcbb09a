// The diagnostic hooks and the ANSI code page are set while other threads
// read project files and convert text. Run under ThreadSanitizer this is the
// race check; in every build it checks that each sink receives what it should.
#include "quenzil/exports/convert_to_unicode.h"
#include "quenzil/exports/diagnostic_hooks.h"
#include "quenzil/exports/file_version.h"
#include "tests/support/temp_dir.h"
#include "quenzil/writer/project_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(HooksThreads, SinksAndCodePageChangeWhileOtherThreadsRead) {
    qtest::TempDir dir;
    const std::string project = dir.File("p.kpf");
    quenzil::writer::WriteProjectFile(
        qtest::Widen(project), "<kor:ProjectFile><Version><Major>4</Major></Version></kor:ProjectFile>", {});
    const std::string missing = dir.File("missing.txt");
    const std::string output = dir.File("out.txt");

    std::atomic<int> reports{0};
    std::atomic<int> boxes{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrongVersions{0};
    constexpr int kReads = 200;

    const auto installSinks = [&] {
        quenzil::SetDebugOutputSink([&reports](std::u16string_view text) {
            if (text.find(u"Parsing:") != std::u16string_view::npos) ++reports;
        });
        quenzil::SetMessageBoxSink([&boxes](std::string_view, std::string_view) { ++boxes; });
    };
    installSinks();
    std::thread reader([&] {
        for (int i = 0; i < kReads; ++i) {
            int32_t major = 0, minor = 0, fixed = 0, build = 0;
            FileVersion(project.c_str(), &major, &minor, &fixed, &build);
            if (major != 4) ++wrongVersions;
            ConvertToUnicode(missing.c_str(), output.c_str());  // fails: one message box
        }
        done = true;
    });
    // The other thread replaces sinks and flips between two code pages that
    // spell the ASCII paths alike.
    const uint32_t original = quenzil::GetAnsiCodePage();
    for (int i = 0; !done; ++i) {
        installSinks();
        quenzil::SetAnsiCodePage(i % 2 == 0 ? 1252 : 65001);
        std::this_thread::yield();
    }
    reader.join();
    quenzil::SetAnsiCodePage(original);
    quenzil::SetDebugOutputSink({});
    quenzil::SetMessageBoxSink({});

    EXPECT_EQ(wrongVersions, 0);
    // Every report and box reached one of the installed sinks, none the default.
    EXPECT_EQ(reports, kReads);
    EXPECT_EQ(boxes, kReads);
}

}  // namespace
