// Folders held by handle and the outputs opened in them: nothing is followed
// through a link below the first folder, and a batch replaces its targets
// only at its commit.
#include "quenzil/platform/folder.h"
#include "quenzil/platform/output_file.h"
#include "quenzil/platform/replace_batch.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using quenzil::platform::Folder;
using quenzil::platform::OutputFile;
using quenzil::platform::ReplaceBatch;

// Opens dir/root as the first folder. A failure is reported with its reason but still returned as
// null, so each caller asserts on the result.
std::shared_ptr<const Folder> OpenRoot(const qtest::TempDir& dir) {
    quenzil::platform::OutputFailure failure;
    std::shared_ptr<const Folder> root = Folder::Open(qtest::Widen(dir.File("root")), &failure);
    EXPECT_TRUE(root) << failure.Reason();
    return root;
}

// Each case puts something at root/x before OpenChild: nothing (the folder is then made), a
// folder, a file, or on POSIX a link to a real or a missing folder; only the first two open.
TEST(Folder, OpensAndMakesFoldersButNoLinkOrFile) {
    struct Case {
        const char* label;
        void (*prepare)(const qtest::TempDir& dir);  // what lies at root/x
        bool opens;
    };
    const Case cases[] = {
        {"missing: made", [](const qtest::TempDir&) {}, true},
        {"a folder", [](const qtest::TempDir& dir) { fs::create_directory(dir.File("root/x")); }, true},
        {"a file", [](const qtest::TempDir& dir) { qtest::WriteFileBytes(dir.File("root/x"), "f"); }, false},
#if !defined(_WIN32)
        {"a link to a folder",
         [](const qtest::TempDir& dir) {
             // The link points at outside, which must stay empty, so nothing may be made through
             // the link.
             fs::create_directory_symlink(dir.File("outside"), dir.File("root/x"));
         },
         false},
        {"a dangling link",
         [](const qtest::TempDir& dir) {
             // Following this dangling link would create gone, which the checks after the open
             // rule out.
             fs::create_directory_symlink(dir.File("gone"), dir.File("root/x"));
         },
         false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qtest::TempDir dir;
        fs::create_directory(dir.File("root"));
        fs::create_directory(dir.File("outside"));
        c.prepare(dir);
        const std::shared_ptr<const Folder> root = OpenRoot(dir);
        ASSERT_TRUE(root);
        quenzil::platform::OutputFailure failure;
        const std::shared_ptr<const Folder> child = root->OpenChild(u"x", &failure);
        EXPECT_EQ(bool(child), c.opens);
        if (!c.opens) {
            EXPECT_NE(failure.systemError, 0);
        }
        // These run for every case and show that the open made nothing outside root.
        EXPECT_TRUE(fs::is_empty(dir.File("outside")));
        EXPECT_FALSE(fs::exists(dir.File("gone")));
    }
}

TEST(Folder, OutputRefusesALinkOrFolderAtItsName) {
    qtest::TempDir dir;
    fs::create_directory(dir.File("root"));
    qtest::WriteFileBytes(dir.File("victim"), "outside");
    fs::create_directory(dir.File("root/folder"));
#if !defined(_WIN32)
    // root/link points at victim outside root; an output opened through it would overwrite victim,
    // which the last check rules out.
    fs::create_symlink(dir.File("victim"), dir.File("root/link"));
#endif
    const std::shared_ptr<const Folder> root = OpenRoot(dir);
    ASSERT_TRUE(root);
#if defined(_WIN32)
    const char16_t* const names[] = {u"folder"};
#else
    const char16_t* const names[] = {u"folder", u"link"};
#endif
    for (const char16_t* name : names) {
        quenzil::platform::OutputFailure failure;
        // With a null batch the output stands alone; a refusal must carry the system's nonzero
        // error.
        EXPECT_FALSE(OutputFile::OpenIn(root, name, nullptr, &failure).IsOpen());
        EXPECT_NE(failure.systemError, 0);
    }
    EXPECT_EQ(qtest::ReadFileBytes(dir.File("victim")), "outside");
}

#if !defined(_WIN32)
// A link planted at the name after the output opened is replaced by the
// file, not followed to where it points.
TEST(Folder, OutputReplacesALinkPlantedWhileItWrites) {
    qtest::TempDir dir;
    fs::create_directory(dir.File("root"));
    qtest::WriteFileBytes(dir.File("victim"), "outside");
    const std::shared_ptr<const Folder> root = OpenRoot(dir);
    ASSERT_TRUE(root);
    // Run once as a lone output and once handed to a batch, so both commit paths meet the planted
    // link.
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "alone");
        ReplaceBatch batch;
        OutputFile output = OutputFile::OpenIn(root, u"x", batched ? &batch : nullptr);
        ASSERT_TRUE(output.IsOpen());
        EXPECT_TRUE(output.Write("inside", 6));
        // After the write and before the commit, the file at root/x is replaced by a link to
        // victim; the commit must put the written file at the name instead of writing into victim.
        fs::remove(dir.File("root/x"));
        fs::create_symlink(dir.File("victim"), dir.File("root/x"));
        EXPECT_TRUE(output.Commit());
        EXPECT_TRUE(batch.Commit().empty());
        EXPECT_FALSE(fs::is_symlink(dir.File("root/x")));
        EXPECT_EQ(qtest::ReadFileBytes(dir.File("root/x")), "inside");
        EXPECT_EQ(qtest::ReadFileBytes(dir.File("victim")), "outside");
    }
}
#endif

TEST(ReplaceBatch, ReplacesTargetsOnlyAtItsCommit) {
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        qtest::TempDir dir;
        fs::create_directory(dir.File("root"));
        qtest::WriteFileBytes(dir.File("root/old"), "old");
        const std::shared_ptr<const Folder> root = OpenRoot(dir);
        ASSERT_TRUE(root);
        {
            ReplaceBatch batch;
            // sub does not exist yet; OpenChild with a null failure pointer creates it.
            const std::shared_ptr<const Folder> sub = root->OpenChild(u"sub", nullptr);
            ASSERT_TRUE(sub);
            for (const auto& [folder, name] : {std::pair{root, u"old"}, std::pair{sub, u"new"}}) {
                OutputFile output = OutputFile::OpenIn(folder, name, &batch);
                ASSERT_TRUE(output.IsOpen());
                EXPECT_TRUE(output.Write("fresh", 5));
                // An output's own Commit only hands its file to the batch; the targets stay
                // unchanged until the batch commits, as the next checks show.
                EXPECT_TRUE(output.Commit());
            }
            EXPECT_EQ(batch.Size(), 2u);
            EXPECT_EQ(batch.FolderCount(), 2u);
            EXPECT_EQ(qtest::ReadFileBytes(dir.File("root/old")), "old");
            EXPECT_FALSE(fs::exists(dir.File("root/sub/new")));
            // When commit is false the batch is destroyed uncommitted at the closing brace, which
            // must discard both written files.
            if (commit) {
                EXPECT_TRUE(batch.Commit().empty());
            }
        }
        EXPECT_EQ(qtest::ReadFileBytes(dir.File("root/old")), commit ? "fresh" : "old");
        EXPECT_EQ(fs::exists(dir.File("root/sub/new")), commit);
        // No temporary file stays either way.
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir.File("root")))
            files += entry.is_regular_file();
        // A committed batch leaves old and sub/new, two files, and a dropped one leaves only old,
        // so any temporary file left behind would raise the count.
        EXPECT_EQ(files, commit ? 2u : 1u);
    }
}

}  // namespace
