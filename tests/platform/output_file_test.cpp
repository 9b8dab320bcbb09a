// The output layer by itself, on both backends: what a target holds after a
// commit, an abandon and a refused open, and that no temporary file stays.
#include "quenzil/platform/output_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, ReplacesATargetOnlyOnCommit) {
    struct Case {
        const char* label;
        bool existed;
        bool commit;
        const char* expected;  // null: the target does not exist afterwards
    };
    const Case cases[] = {
        {"new, committed", false, true, "new bytes"},
        {"new, abandoned", false, false, nullptr},
        {"existing, committed", true, true, "new bytes"},
        {"existing, abandoned", true, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qtest::TempDir dir;
        const std::string target = dir.File("caf\xC3\xA9.out");
        if (c.existed) qtest::WriteFileBytes(target, "old");
        {
            quenzil::platform::OutputFile output = quenzil::platform::OutputFile::Open(qtest::Widen(target));
            ASSERT_TRUE(output.IsOpen());
            EXPECT_TRUE(output.IsReplacing());
            EXPECT_TRUE(output.CanSeek());
            EXPECT_TRUE(output.Write("new XXXXX", 9));
            EXPECT_TRUE(output.SeekTo(4));
            EXPECT_TRUE(output.Write("bytes", 5));
            EXPECT_EQ(output.Position(), 9u);
            // Nothing reaches the target before the commit.
            EXPECT_EQ(fs::exists(fs::u8path(target)), c.existed);
            if (c.commit) {
                EXPECT_TRUE(output.Commit());
            }
        }
        if (c.expected != nullptr) {
            EXPECT_EQ(qtest::ReadFileBytes(target), c.expected);
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"caf\xC3\xA9.out"});
        } else {
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
    }
}

// Written in place, an existing file gets no temporary file beside it, and a
// commit cuts it at the current position. Only existing regular files open so.
TEST(OutputFile, InPlaceWritesAnExistingFileFromItsStart) {
    {
        qtest::TempDir dir;
        const std::string target = dir.File("t.out");
        qtest::WriteFileBytes(target, "a much longer old text");
        quenzil::platform::OutputFile output =
            quenzil::platform::OutputFile::OpenInPlace(qtest::Widen(target));
        ASSERT_TRUE(output.IsOpen());
        EXPECT_FALSE(output.IsReplacing());
        EXPECT_TRUE(output.IsSameFileAs(qtest::Widen(target)));
        EXPECT_TRUE(output.Write("new bytes", 9));
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.out"});
        EXPECT_TRUE(output.Commit());
        EXPECT_EQ(qtest::ReadFileBytes(target), "new bytes");
    }
    qtest::TempDir dir;
    for (const std::string& path : {dir.File("missing"), dir.path().u8string()}) {
        SCOPED_TRACE(path);
        quenzil::platform::OutputFailure failure;
        EXPECT_FALSE(quenzil::platform::OutputFile::OpenInPlace(qtest::Widen(path), &failure).IsOpen());
        EXPECT_NE(failure.systemError, 0);
        EXPECT_FALSE(fs::exists(fs::u8path(dir.File("missing"))));
    }
}

TEST(OutputFile, RefusesFoldersAndMissingFoldersWithTheSystemsReason) {
    qtest::TempDir dir;
    for (const std::string& path : {dir.path().u8string(), dir.File("no/such/folder/out"), std::string()}) {
        SCOPED_TRACE(path);
        quenzil::platform::OutputFailure failure;
        const quenzil::platform::OutputFile output =
            quenzil::platform::OutputFile::Open(qtest::Widen(path), &failure);
        EXPECT_FALSE(output.IsOpen());
        EXPECT_NE(failure.systemError, 0);
        EXPECT_FALSE(failure.Reason().empty());
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Whether OutputFile refuses the file at target; false when it opens it.
bool RefusesToOpen(const std::string& target) {
    return !quenzil::platform::OutputFile::Open(qtest::Widen(target)).IsOpen();
}

#if !defined(_WIN32)
// Root may write any file, so as root the open is tried in a child process
// that has dropped to the user "nobody". The folder is opened to everyone:
// what keeps the file safe must be its own mode, not the folder's.
// 0: refused, 1: opened, 2: the child could not get there.
int RefusesAsNobody(const fs::path& folder, const std::string& target) {
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    fs::permissions(folder, fs::perms::all);
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0) _exit(2);
        if (access(folder.c_str(), W_OK | X_OK) != 0) _exit(2);
        _exit(RefusesToOpen(target) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}
#endif

TEST(OutputFile, LeavesAReadOnlyFileAlone) {
    qtest::TempDir dir;
    const std::string target = dir.File("read-only");
    qtest::WriteFileBytes(target, "old");
    fs::permissions(fs::u8path(target),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#if !defined(_WIN32)
    if (geteuid() == 0) {
        const int result = RefusesAsNobody(dir.path(), target);
        if (result == 2) GTEST_SKIP() << "no child process as \"nobody\" could reach " << dir.path();
        EXPECT_EQ(result, 0) << "opened for writing by a user without write permission";
    } else {
        EXPECT_TRUE(RefusesToOpen(target));
    }
#else
    EXPECT_TRUE(RefusesToOpen(target));
#endif
    EXPECT_EQ(qtest::ReadFileBytes(target), "old");
    fs::permissions(fs::u8path(target), fs::perms::owner_write, fs::perm_options::add);
}

TEST(OutputFile, KnowsWhenItWouldReplaceAGivenFile) {
    qtest::TempDir dir;
    qtest::WriteFileBytes(dir.File("a"), "a");
    qtest::WriteFileBytes(dir.File("b"), "b");
    const quenzil::platform::OutputFile output = quenzil::platform::OutputFile::Open(dir.WideFile("a"));
    EXPECT_TRUE(output.IsSameFileAs(dir.WideFile("a")));
    EXPECT_FALSE(output.IsSameFileAs(dir.WideFile("b")));
    EXPECT_FALSE(output.IsSameFileAs(dir.WideFile("missing")));
    const quenzil::platform::OutputFile fresh = quenzil::platform::OutputFile::Open(dir.WideFile("new"));
    EXPECT_FALSE(fresh.IsSameFileAs(dir.WideFile("new")));
}

}  // namespace
