// unpack while another thread swaps each folder it makes for a link to an
// outside folder and plants links at the names of its files: in every round,
// nothing lands outside.
#include "quenzil/archive/zip/zip_archive.h"
#include "tests/support/temp_dir.h"
#include "tools/cli/commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 200;
constexpr int kRounds = 6;

// Runs `quenzil unpack` in this process, its complaints kept off the test's output.
int UnpackQuietly(const std::string& project, const std::string& folder) {
    std::vector<std::string> args = {"quenzil", "unpack", project, folder};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
    const int status = quenzil::cli::Main(int(argv.size()), argv.data());
    dup2(saved, STDERR_FILENO);
    close(saved);
    return status;
}

TEST(UnpackRace, NothingLandsOutsideWhileFoldersTurnIntoLinks) {
    qtest::TempDir dir;
    const std::string project = dir.File("many.kpf");
    {
        MZipArchive archive;
        ASSERT_TRUE(archive.Create(qtest::Widen(project)));
        for (int i = 0; i < kEntries; ++i) {
            const std::string n = std::to_string(i);
            MZipFile entry = archive.OpenNewFile("a" + n + "/f" + n, eSAXCompressionNone);
            archive.WriteFile(entry, "x", 1);
            archive.CloseNewFile(entry);
        }
        ASSERT_TRUE(archive.Close());
    }
    const fs::path outside = dir.File("outside");
    fs::create_directory(outside);
    for (int round = 0; round < kRounds; ++round) {
        const fs::path out = dir.File("out" + std::to_string(round));
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            int moved = 0;
            while (!done) {
                for (int i = 0; i < kEntries && !done; ++i) {
                    const std::string n = std::to_string(i);
                    const fs::path folder = out / ("a" + n);
                    std::error_code error;
                    if (!fs::is_directory(fs::symlink_status(folder, error))) continue;
                    // A link at the file's name, then the folder itself swapped for a link.
                    fs::create_symlink(outside / ("f" + n), folder / ("f" + n), error);
                    fs::rename(folder, out / ("moved" + std::to_string(moved++)), error);
                    if (!error) fs::create_directory_symlink(outside, folder, error);
                }
            }
        });
        UnpackQuietly(project, out.string());
        done = true;
        swapper.join();
        ASSERT_TRUE(fs::is_empty(outside)) << "round " << round;
    }
}

}  // namespace
