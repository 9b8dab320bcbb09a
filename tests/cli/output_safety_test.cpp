// Every writer (the two library calls and the tool's extract, convert and
// pack) against every kind of output and every way a write can end: what is
// left afterwards must be what the user had, or the whole new content, and
// never a stray temporary file.
#include "quenzil/exports/convert_to_unicode.h"
#include "quenzil/platform/diagnostics.h"
#include "quenzil/reader/sax_reader.h"
#include "tests/support/temp_dir.h"
#include "quenzil/writer/project_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first two are library calls made in a forked child; the last three run the tool executable
// through execl.
enum class Writer { kExtractXMLHeader, kConvertToUnicode, kExtract, kConvert, kPack };
// The shapes an output path can take before the writer runs; MakeTarget builds each one.
enum class Kind { kNew, kExisting, kLink, kFifo, kDevNull, kDevFull, kDirectory, kUnwritableFolder };
// How a run is made to end: normally, by failing input, by a file-size limit, or by a signal.
enum class Failure { kNone, kReadError, kWriteError, kInterrupt };

// Used only to label the SCOPED_TRACE of each combination. The return after the switch covers a
// value outside the enumerators.
const char* Name(Writer w) {
    switch (w) {
        case Writer::kExtractXMLHeader:
            return "ExtractXMLHeader";
        case Writer::kConvertToUnicode:
            return "ConvertToUnicode";
        case Writer::kExtract:
            return "extract";
        case Writer::kConvert:
            return "convert";
        case Writer::kPack:
            return "pack";
    }
    return "?";
}
const char* Name(Kind k) {
    switch (k) {
        case Kind::kNew:
            return "new path";
        case Kind::kExisting:
            return "existing file";
        case Kind::kLink:
            return "link to a file";
        case Kind::kFifo:
            return "FIFO";
        case Kind::kDevNull:
            return "link to /dev/null";
        case Kind::kDevFull:
            return "link to /dev/full";
        case Kind::kDirectory:
            return "directory";
        case Kind::kUnwritableFolder:
            return "unwritable folder";
    }
    return "?";
}
const char* Name(Failure f) {
    switch (f) {
        case Failure::kNone:
            return "no failure";
        case Failure::kReadError:
            return "read error";
        case Failure::kWriteError:
            return "write error";
        case Failure::kInterrupt:
            return "interrupt";
    }
    return "?";
}

// Only the tool writers are interrupted; the main loop skips interrupt rows for the library calls.
bool IsTool(Writer w) { return w == Writer::kExtract || w == Writer::kConvert || w == Writer::kPack; }

// Letters that deflate cannot shrink much, so every output outgrows the
// file-size limit of the write-error runs.
std::string RandomText(size_t size) {
    // Seeded with 7, so every run writes the same document.
    std::mt19937 random(7);
    std::string text;
    for (size_t i = 0; i < size; ++i) text += char('a' + random() % 26);
    return text;
}

// Each test gets a fresh temporary directory holding in/ for inputs and out/ for targets.
class OutputSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        _in = _dir.path() / "in";
        _out = _dir.path() / "out";
        fs::create_directory(_in);
        fs::create_directory(_out);
        // 64 KiB of letters inside a root element, well above the 4096-byte file-size limit of the
        // write-error runs.
        _document = "<kor:ProjectFile><T>" + RandomText(64 * 1024) + "</T></kor:ProjectFile>";
        quenzil::writer::ProjectFileOptions level1;
        level1.level = 1;
        level1.key = 0x1234;
        quenzil::writer::WriteProjectFile(In("good.kpf").u16string(), _document, level1);
        // good.kpf and bad.kpf start identical; bad.kpf then has its header data damaged, so
        // reading it fails partway and serves as the read-error input for extract.
        quenzil::writer::WriteProjectFile(In("bad.kpf").u16string(), _document, level1);
        CorruptHeaderData(In("bad.kpf").string());
        // text.txt feeds convert and header.xml feeds pack, both with the same content.
        qtest::WriteFileBytes(In("text.txt").string(), _document);
        qtest::WriteFileBytes(In("header.xml").string(), _document);
        // The expected convert output: the bytes FF FE, then each ASCII byte of the document
        // followed by a zero byte, which is the document in UTF-16 little-endian with its byte
        // order mark.
        _converted = "\xFF\xFE";
        for (char c : _document) _converted += std::string{c, '\0'};
        // slow.fifo is the input that never ends, for interrupting convert and pack.
        ASSERT_EQ(mkfifo(In("slow.fifo").c_str(), 0600), 0);
    }

    fs::path In(const std::string& name) const { return _in / name; }

    // The header's deflate data begin with a block type that inflate refuses.
    static void CorruptHeaderData(const std::string& path) {
        std::string bytes = qtest::ReadFileBytes(path);
        const size_t name = bytes.find("header.xml");
        // The first match is taken as the name in the entry's local header. There the two bytes
        // before the name are the little-endian length of the extra field, and the data start
        // after the 10-byte name plus that field; with no extra field, at name + 10.
        const size_t extra = size_t(uint8_t(bytes[name - 2])) | size_t(uint8_t(bytes[name - 1])) << 8;
        bytes[name + 10 + extra] = char(0x07);
        qtest::WriteFileBytes(path, bytes);
    }

    // Prepares the output of a kind; returns the path the writer is given.
    std::string MakeTarget(Kind kind) {
        const fs::path target = _out / "target";
        switch (kind) {
            case Kind::kNew:
                break;
            case Kind::kExisting:
                qtest::WriteFileBytes(target.string(), "old");
                chmod(target.c_str(), 0640);
                break;
            case Kind::kLink:
                qtest::WriteFileBytes((_out / "real").string(), "old");
                chmod((_out / "real").c_str(), 0640);
                // The link is relative, so read_symlink later must give back "real".
                fs::create_symlink("real", target);
                break;
            case Kind::kFifo:
                mkfifo(target.c_str(), 0600);
                break;
            case Kind::kDevNull:
                fs::create_symlink("/dev/null", target);
                break;
            case Kind::kDevFull:
                fs::create_symlink("/dev/full", target);
                break;
            case Kind::kDirectory:
                fs::create_directory(target);
                break;
            case Kind::kUnwritableFolder:
                // Root may write anywhere a mode allows; /proc takes no new files.
                if (geteuid() == 0) return "/proc/quenzil-output-test";
                // Mode 0555 lets a non-root process list the folder but not create the target in
                // it.
                fs::create_directory(_out / "locked");
                chmod((_out / "locked").c_str(), 0555);
                return (_out / "locked" / "target").string();
        }
        return target.string();
    }

    // The input that makes the writer fail as asked (or succeed).
    std::string Input(Writer writer, Failure failure) const {
        const bool readError = failure == Failure::kReadError;
        switch (writer) {
            case Writer::kExtractXMLHeader:
            case Writer::kExtract:
                if (failure == Failure::kInterrupt) return In("big.kpf").string();
                return In(readError ? "bad.kpf" : "good.kpf").string();
            case Writer::kConvertToUnicode:
            case Writer::kConvert:
                if (failure == Failure::kInterrupt) return In("slow.fifo").string();
                return readError ? "/proc/self/mem" : In("text.txt").string();
            case Writer::kPack:
                if (failure == Failure::kInterrupt) return In("slow.fifo").string();
                return readError ? "/proc/self/mem" : In("header.xml").string();
        }
        return {};
    }

    // Runs the writer in a child process (library calls too, so a file-size
    // limit and a failure stay there); returns the wait status.
    int Run(Writer writer, Failure failure, const std::string& input, const std::string& target) {
        const int signals[] = {SIGINT, SIGTERM, SIGHUP};
        // The signal depends on the writer's enum value: extract (2) gets SIGHUP, convert (3)
        // SIGINT and pack (4) SIGTERM, so each of the three is tried on some tool.
        const int signal = signals[int(writer) % 3];
        const pid_t pid = fork();
        if (pid == 0) {
            // With umask 022 a new file created with mode 0666 ends up 0644, the mode the kNew
            // check expects.
            umask(022);
            // A test run from a background job inherits ignored interrupts.
            for (int interrupt : signals) ::signal(interrupt, SIG_DFL);
            // SIGXFSZ is ignored so that passing the limit makes the write fail with an error
            // rather than killing the child; the 4096-byte limit is below every output.
            if (failure == Failure::kWriteError) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{4096, 4096};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // stdout and stderr go to a log that the test prints when an exit status is wrong.
            const int log = open((_dir.path() / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            switch (writer) {
                case Writer::kExtractXMLHeader:
                    try {
                        MSAXReader::ExtractXMLHeader(qtest::Widen(input).c_str(),
                                                     qtest::Widen(target).c_str());
                        // _exit leaves without running the exit handlers or flushing the stdio
                        // buffers inherited from the test process.
                        _exit(0);
                    } catch (...) {
                        _exit(1);
                    }
                case Writer::kConvertToUnicode:
                    // A no-op sink, so a failing conversion shows its message nowhere.
                    quenzil::platform::SetMessageBoxSink([](std::string_view, std::string_view) {});
                    _exit(ConvertToUnicode(input.c_str(), target.c_str()) ? 0 : 1);
                case Writer::kExtract:
                    // execl returns only if it could not start the tool; the break then reaches
                    // the exit with 127.
                    execl(QUENZIL_CLI_PATH, "quenzil", "extract", input.c_str(), target.c_str(), nullptr);
                    break;
                case Writer::kConvert:
                    execl(QUENZIL_CLI_PATH, "quenzil", "convert", input.c_str(), target.c_str(), nullptr);
                    break;
                case Writer::kPack:
                    execl(QUENZIL_CLI_PATH, "quenzil", "pack", target.c_str(), "--header", input.c_str(),
                          "--quiet", nullptr);
                    break;
            }
            _exit(127);
        }
        // Polls out/ for a .tmp file for up to 20 seconds, then sends the signal whether or not
        // one appeared.
        if (failure == Failure::kInterrupt) {
            // Interrupt once the temporary file exists: the writer is then
            // writing (extract) or waiting for input that never comes.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline && StrayTempFiles().empty())
                std::this_thread::yield();
            kill(pid, signal);
        }
        int status = 0;
        // Blocks until the child has ended, so its files are in their final state before any
        // check.
        waitpid(pid, &status, 0);
        if (failure == Failure::kInterrupt) {
            // The tool must end by the signal itself, not by exiting, so the parent sees the same
            // signal in the status.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        }
        return status;
    }

    // Searches all of out/ recursively for any name containing ".tmp"; used both as the interrupt
    // trigger and as the final check that none was left.
    std::vector<std::string> StrayTempFiles() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(_out))
            if (entry.path().filename().string().find(".tmp") != std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }

    // Top-level names only, compared before and after each run.
    std::set<std::string> OutNames() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(_out))
            names.insert(entry.path().filename().string());
        return names;
    }

    qtest::TempDir _dir;
    fs::path _in, _out;
    std::string _document, _converted;
};

// Reads a FIFO to its end on a thread of its own; Finish stops a reader that
// no writer ever came to.
class FifoReader {
public:
    // The thread starts in the initializer. _thread is declared last, so _path, _bytes and _done
    // exist before it runs. The thread's open blocks until a writer opens the FIFO.
    explicit FifoReader(std::string path)
        : _path(std::move(path)), _thread([this] {
              const int fd = open(_path.c_str(), O_RDONLY);
              char buffer[65536];
              ssize_t n;
              while ((n = read(fd, buffer, sizeof buffer)) > 0) _bytes.append(buffer, size_t(n));
              close(fd);
              _done = true;
          }) {}
    // If no writer ever came, the thread is still blocked in open. A non-blocking write open
    // succeeds once a reader waits, which releases that open, and closing it gives the reader EOF.
    // The loop repeats because the thread may not have reached open yet, and _bytes is read only
    // after join.
    std::string Finish() {
        while (!_done) {
            const int unblock = open(_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0) close(unblock);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        _thread.join();
        return _bytes;
    }

private:
    std::string _path;
    std::string _bytes;
    // Atomic because Finish polls it from another thread.
    std::atomic<bool> _done{false};
    std::thread _thread;
};

TEST_F(OutputSafetyTest, EveryWriterKeepsWhatTheUserHad) {
    struct Row {
        Failure failure;
        std::vector<Kind> kinds;
    };
    // Each failure lists only the kinds it can be tried on; only the write-error row uses
    // /dev/full, and only the no-failure row includes the directory and the unwritable folder.
    const Row rows[] = {
        {Failure::kNone,
         {Kind::kNew, Kind::kExisting, Kind::kLink, Kind::kFifo, Kind::kDevNull, Kind::kDirectory,
          Kind::kUnwritableFolder}},
        {Failure::kReadError, {Kind::kNew, Kind::kExisting, Kind::kLink, Kind::kFifo, Kind::kDevNull}},
        {Failure::kWriteError, {Kind::kNew, Kind::kExisting, Kind::kLink, Kind::kDevFull}},
        {Failure::kInterrupt, {Kind::kNew, Kind::kExisting, Kind::kLink}},
    };
    // Long enough to be still writing when the interrupt comes.
    quenzil::writer::WriteProjectFile(In("big.kpf").u16string(), std::string(128u << 20, ' '));
    // The slow input has a writer that never writes, so reads block instead
    // of ending.
    const int keepOpen = open(In("slow.fifo").c_str(), O_RDWR);
    ASSERT_GE(keepOpen, 0);

    for (Writer writer : {Writer::kExtractXMLHeader, Writer::kConvertToUnicode, Writer::kExtract,
                          Writer::kConvert, Writer::kPack}) {
        for (const Row& row : rows) {
            // Interrupts are sent only to tool runs.
            if (row.failure == Failure::kInterrupt && !IsTool(writer)) continue;
            for (Kind kind : row.kinds) {
                SCOPED_TRACE(std::string(Name(writer)) + ", " + Name(kind) + ", " + Name(row.failure));
                // A fresh out/ for every combination, so nothing left by one run can affect the
                // next.
                fs::remove_all(_out);
                fs::create_directory(_out);
                const std::string target = MakeTarget(kind);
                const std::set<std::string> before = OutNames();
                std::unique_ptr<FifoReader> reader;
                // A FIFO target needs a reader before the writer opens it, or the writer's open
                // would block.
                if (kind == Kind::kFifo) reader = std::make_unique<FifoReader>(target);

                const int status = Run(writer, row.failure, Input(writer, row.failure), target);
                const std::string received = reader ? reader->Finish() : std::string();

                // Pack must refuse a FIFO target, like a directory or a locked folder, so such
                // runs expect status 1 even with no failure.
                const bool cannotSeek = writer == Writer::kPack && kind == Kind::kFifo;
                const bool refused =
                    kind == Kind::kDirectory || kind == Kind::kUnwritableFolder || cannotSeek;
                const bool succeeds = row.failure == Failure::kNone && !refused;
                // Interrupted runs were already checked in Run for the signal, so only the others
                // are checked for an exit status here.
                if (row.failure != Failure::kInterrupt) {
                    EXPECT_TRUE(WIFEXITED(status)) << status;
                    EXPECT_EQ(WEXITSTATUS(status), succeeds ? 0 : 1)
                        << qtest::ReadFileBytes((_dir.path() / "log").string());
                }
                // Pack output is an archive with no fixed bytes to compare, so checkContent checks
                // it by signature and size instead.
                const std::string expected = writer == Writer::kExtractXMLHeader || writer == Writer::kExtract
                                                 ? _document
                                             : writer == Writer::kPack ? std::string()
                                                                       : _converted;
                // What a regular target holds afterwards: the new content or "old".
                auto checkContent = [&](const fs::path& file) {
                    const std::string bytes = qtest::ReadFileBytes(file.string());
                    if (!succeeds) {
                        EXPECT_EQ(bytes, "old");
                    } else if (writer == Writer::kPack) {
                        // An archive must start with the ZIP local-header signature and be larger
                        // than the 4096-byte limit, which a cut-off write could not reach.
                        EXPECT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
                        EXPECT_GT(bytes.size(), 4096u);
                    } else {
                        EXPECT_TRUE(bytes == expected) << bytes.size() << " bytes";
                    }
                };
                struct stat st {};
                switch (kind) {
                    // On success the target is a regular file with the umask mode; on failure
                    // nothing is left there, not even a dangling link, which symlink_status would
                    // still see.
                    case Kind::kNew:
                        if (succeeds) {
                            ASSERT_EQ(lstat(target.c_str(), &st), 0);
                            EXPECT_TRUE(S_ISREG(st.st_mode));
                            EXPECT_EQ(st.st_mode & 07777, 0644u);
                            if (writer == Writer::kPack) {
                                checkContent(target);
                            } else {
                                EXPECT_TRUE(qtest::ReadFileBytes(target) == expected);
                            }
                        } else {
                            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
                        }
                        break;
                    // The user's file keeps its 0640 mode whether its content was replaced or
                    // kept.
                    case Kind::kExisting:
                        ASSERT_EQ(lstat(target.c_str(), &st), 0);
                        EXPECT_TRUE(S_ISREG(st.st_mode));
                        EXPECT_EQ(st.st_mode & 07777, 0640u);
                        checkContent(target);
                        break;
                    // The link itself stays a link to "real", and only the file it points to gets
                    // the new content.
                    case Kind::kLink:
                        EXPECT_TRUE(fs::is_symlink(target));
                        EXPECT_EQ(fs::read_symlink(target), "real");
                        ASSERT_EQ(lstat((_out / "real").c_str(), &st), 0);
                        EXPECT_TRUE(S_ISREG(st.st_mode));
                        EXPECT_EQ(st.st_mode & 07777, 0640u);
                        checkContent(_out / "real");
                        break;
                    // The FIFO must not be replaced by a regular file; its content is checked only
                    // in what the reader received.
                    case Kind::kFifo:
                        ASSERT_EQ(lstat(target.c_str(), &st), 0);
                        EXPECT_TRUE(S_ISFIFO(st.st_mode));
                        if (succeeds) {
                            EXPECT_TRUE(received == expected) << received.size() << " bytes";
                        }
                        break;
                    // The link is kept, and stat through it must still find the character device.
                    case Kind::kDevNull:
                    case Kind::kDevFull:
                        EXPECT_TRUE(fs::is_symlink(target));
                        ASSERT_EQ(stat(target.c_str(), &st), 0);
                        EXPECT_TRUE(S_ISCHR(st.st_mode));
                        break;
                    // The directory is neither replaced nor given files.
                    case Kind::kDirectory:
                        EXPECT_TRUE(fs::is_directory(fs::symlink_status(target)));
                        EXPECT_TRUE(fs::is_empty(target));
                        break;
                    case Kind::kUnwritableFolder:
                        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
                        break;
                }
                // No run, whether it succeeds, fails or is interrupted, may leave a .tmp file
                // anywhere under out/.
                EXPECT_EQ(StrayTempFiles(), std::vector<std::string>());
                const std::set<std::string> after = OutNames();
                // Only a successful write to a new path adds a name, "target"; before is empty
                // only for kNew, since every other kind creates something first.
                EXPECT_EQ(after, before.empty() && succeeds && kind == Kind::kNew
                                     ? std::set<std::string>{"target"}
                                     : before);
                // Under root /proc was used and no folder exists, so nothing needs unlocking.
                if (kind == Kind::kUnwritableFolder && geteuid() != 0)
                    chmod((_out / "locked").c_str(), 0755);  // so it can be removed
            }
        }
    }
    close(keepOpen);
}

// A link planted where a temporary file might be expected: a pack writes
// neither through it nor over it.
TEST_F(OutputSafetyTest, PlantedLinksAreNeitherFollowedNorReplaced) {
    // Links to victim.txt stand at names a temporary file might take. The target starts with mode
    // 0600 to check that the replacement keeps it.
    qtest::WriteFileBytes((_out / "victim.txt").string(), "victim");
    qtest::WriteFileBytes((_out / "out.kpf").string(), "old");
    chmod((_out / "out.kpf").c_str(), 0600);
    for (const char* planted : {"out.kpf.partial", "out.kpf.tmp", ".out.kpf.tmp", "out.kpf~"})
        fs::create_symlink("victim.txt", _out / planted);
    const std::string target = (_out / "out.kpf").string();
    const int status = Run(Writer::kPack, Failure::kNone, In("header.xml").string(), target);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << qtest::ReadFileBytes((_dir.path() / "log").string());
    // A write through any planted link would have changed victim.txt.
    EXPECT_EQ(qtest::ReadFileBytes((_out / "victim.txt").string()), "victim");
    struct stat st {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Each planted name must still be the same link, neither removed nor replaced by the writer's
    // own file.
    for (const char* planted : {"out.kpf.partial", "out.kpf.tmp", ".out.kpf.tmp", "out.kpf~"}) {
        EXPECT_TRUE(fs::is_symlink(_out / planted)) << planted;
        EXPECT_EQ(fs::read_symlink(_out / planted), "victim.txt");
    }
}

}  // namespace
