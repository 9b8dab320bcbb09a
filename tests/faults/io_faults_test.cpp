// Every file call can fail: for each reader and writer, and for each kind of
// fault, the 1st, 2nd, ... N-th file call fails in turn until a run sees no
// fault. Each run must end in a one-line error or in a whole result; an output
// that existed is as before, a new one is absent, no temporary file is left,
// and a run without faults afterwards succeeds. The driver prints a table with
// one row per entry point or command (and writes it to io_faults_table.txt).

#include "quenzil/api/quenzil.hpp"
#include "quenzil/exports/convert_to_unicode.h"
#include "quenzil/exports/error_text.h"
#include "quenzil/exports/file_version.h"
#include "quenzil/platform/io_fault.h"
#include "quenzil/reader/sax_reader.h"
#include "tests/support/temp_dir.h"
#include "tools/cli/commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quenzil::platform::IoCall;
using quenzil::platform::IoFault;

const std::string kSamples = QUENZIL_SAMPLE_DIR;
const std::string kSources = QUENZIL_SAMPLE_SOURCES;

// What one run gave: success with a result, or a failure with its message.
struct Outcome {
    bool ok = false;
    std::string result;   // what the run reported or printed on success
    std::string message;  // the error text on failure
};

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The files below a folder, by relative path, with their bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = FileBytes(entry.path());
    return files;
}

#if !defined(O_BINARY)
#define O_BINARY 0
#endif

// Points the standard output and error descriptors at two files while it
// lives; on Windows the system's standard handles follow the descriptors.
class StandardStreamsTo {
public:
    StandardStreamsTo(const fs::path& out, const fs::path& err) {
        std::fflush(stdout);
        std::fflush(stderr);
        _savedOut = dup(1);
        _savedErr = dup(2);
        Point(1, out);
        Point(2, err);
    }
    ~StandardStreamsTo() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(_savedOut, 1);
        dup2(_savedErr, 2);
        close(_savedOut);
        close(_savedErr);
    }
    StandardStreamsTo(const StandardStreamsTo&) = delete;
    StandardStreamsTo& operator=(const StandardStreamsTo&) = delete;

private:
    static void Point(int stream, const fs::path& file) {
        const int fd = open(file.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
        dup2(fd, stream);
        close(fd);
    }
    int _savedOut, _savedErr;
};

// Runs the tool in-process with standard output and standard error sent to files.
Outcome RunTool(std::vector<std::string> args, const fs::path& scratch) {
    const fs::path out = scratch / "stdout", err = scratch / "stderr";
    args.insert(args.begin(), "quenzil");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    int status;
    {
        const StandardStreamsTo redirected(out, err);
        status = quenzil::cli::Main(int(argv.size()), argv.data());
    }
    Outcome outcome;
    outcome.ok = status == 0;
    outcome.result = FileBytes(out);
    outcome.message = FileBytes(err);
    // A command that reports on standard output (test) has an empty error stream.
    if (!outcome.ok && outcome.message.empty()) outcome.message = outcome.result;
    fs::remove(out);
    fs::remove(err);
    return outcome;
}

template <class Body>
Outcome RunLibrary(Body body) {
    Outcome outcome;
    try {
        outcome.ok = body(outcome.result);
        if (!outcome.ok) outcome.message = "returned false\n";
    } catch (...) {
        outcome.message = quenzil::ErrorText(std::current_exception()) + "\n";
    }
    return outcome;
}

// One entry point or command: its run, given the output folder, and the output
// path below it (empty when it writes none but standard output).
struct Case {
    std::string name;
    std::string output;  // relative to the output folder; a folder for unpack
    std::function<Outcome(const fs::path& dir)> run;
};

std::string Level1() { return kSamples + "/level1.kpf"; }

std::vector<Case> Cases() {
    const std::string project = Level1();
    auto tool = [](std::vector<std::string> args) {
        return [args](const fs::path& dir) {
            std::vector<std::string> full;
            for (const std::string& arg : args)
                full.push_back(arg.rfind("OUT", 0) == 0 ? (dir / arg).string() : arg);
            return RunTool(full, dir.parent_path());
        };
    };
    return {
        {"Parse with blobs", "",
         [project](const fs::path&) {
             return RunLibrary([&](std::string& result) {
                 const quenzil::Project opened(project);
                 opened.for_each_event([&](const quenzil::Event& event) {
                     if (event.kind != quenzil::EventKind::text) return;
                     result += std::string(event.text) + "\n";
                     if (quenzil::parse_blob_value(event.text)) result += opened.read_blob(event.text);
                 });
                 return true;
             });
         }},
        {"ExtractXMLHeader", "OUT.xml",
         [project](const fs::path& dir) {
             return RunLibrary([&](std::string&) {
                 return MSAXReader::ExtractXMLHeader(project, (dir / "OUT.xml").string());
             });
         }},
        {"FileVersion", "",
         [project](const fs::path&) {
             return RunLibrary([&](std::string& result) {
                 int32_t v[4] = {-1, -1, -1, -1};
                 FileVersion(project.c_str(), &v[0], &v[1], &v[2], &v[3]);
                 for (int32_t n : v) result += std::to_string(n) + ".";
                 return true;
             });
         }},
        {"ConvertToUnicode", "OUT.txt",
         [](const fs::path& dir) {
             return RunLibrary([&](std::string&) {
                 return ConvertToUnicode((kSources + "/notes.txt").c_str(),
                                         (dir / "OUT.txt").string().c_str());
             });
         }},
        {"quenzil version", "", tool({"version", project})},
        {"quenzil info", "", tool({"info", project})},
        {"quenzil test", "", tool({"test", project})},
        {"quenzil extract", "OUT.xml", tool({"extract", project, "OUT.xml"})},
        {"quenzil convert", "OUT.txt", tool({"convert", kSources + "/notes.txt", "OUT.txt"})},
        {"quenzil pack", "OUT.kpf",
         tool({"pack", "OUT.kpf", "--header", kSources + "/shed.xml", "--level", "1", "--key", "7", "--blob",
               "drawing=" + kSources + "/drawing.svg", "--blob", "notes=" + kSources + "/notes.txt"})},
        {"quenzil convert -", "", tool({"convert", kSources + "/notes.txt", "-"})},
        {"quenzil dump", "", tool({"dump", project})},
        {"quenzil cat", "", tool({"cat", project, "drawing"})},
        {"quenzil unpack", "OUT", tool({"unpack", project, "OUT"})},
    };
}

struct Row {
    uint64_t calls = 0, injected = 0, reported = 0, kept = 0, tempsLeft = 0, falseSuccesses = 0;
};

bool OneLine(const std::string& message) {
    return !message.empty() && message.find('\n') == message.size() - 1;
}

// unpack names each entry it could not write on a line of its own.
bool LinePerEntry(const std::string& message) {
    if (message.empty() || message.back() != '\n') return false;
    for (size_t at = 0; at < message.size(); at = message.find('\n', at) + 1)
        if (message.compare(at, 9, "quenzil: ") != 0) return false;
    return true;
}

// The faults each run tries: the failures on every kind of call, the retried
// ones where they apply, and a failure whose cleanup finds its first removal
// refused too.
struct Fault {
    IoFault fault;
    const char* name;
    bool thenRemove = false;
};
const std::vector<Fault> kFaults = {
    {IoFault::kIoError, "EIO"},
    {IoFault::kNoSpace, "ENOSPC"},
    {IoFault::kDenied, "EACCES"},
    {IoFault::kInterrupted, "EINTR"},
    {IoFault::kShortRead, "short read"},
    {IoFault::kShortWrite, "short write"},
    {IoFault::kIoError, "EIO, then EIO on removing", true},
};

class Driver {
public:
    Driver(const Case& c, const fs::path& root) : _case(c), _dir(root / "out") {}

    // Runs the case with fault on the N-th call, N = 1, 2, ..., existing says
    // whether the output is there beforehand.
    void Sweep(const Fault& fault, bool existing, Row& row) {
        // Stops at the first run with no fault; the bound only guards a loop.
        for (uint64_t n = 1; n < 100000; ++n) {
            Prepare(existing);
            const auto before = Snapshot(_dir);
            quenzil::platform::ArmIoFault(IoCall::kAny, n, fault.fault, fault.thenRemove);
            const Outcome outcome = _case.run(_dir);
            quenzil::platform::DisarmIoFault();
            row.calls += quenzil::platform::IoCallsMade();
            if (!quenzil::platform::IoFaultInjected()) {
                EXPECT_TRUE(outcome.ok) << _case.name << ": no fault, yet: " << outcome.message;
                return;
            }
            ++row.injected;
            Check(outcome, before, fault.fault, fault.name, existing, n, row);
            // A run without faults on the same paths succeeds.
            const Outcome later = _case.run(_dir);
            EXPECT_TRUE(later.ok && later.result == _reference.result)
                << _case.name << " after " << fault.name << " on call " << n << ": " << later.message;
        }
    }

    void Reference() {
        Prepare(false);
        _reference = _case.run(_dir);
        ASSERT_TRUE(_reference.ok) << _case.name << ": " << _reference.message;
        // A command without an output file prints its result: were it not
        // captured, the checks on standard output would check nothing.
        if (_case.output.empty() && _case.name.rfind("quenzil ", 0) == 0) {
            ASSERT_FALSE(_reference.result.empty()) << _case.name << ": standard output not captured";
        }
        _referenceFiles = Snapshot(_dir);
    }

private:
    void Prepare(bool existing) {
        fs::remove_all(_dir);
        fs::create_directories(_dir);
        if (!existing || _case.output.empty()) return;
        if (_case.output == "OUT") {
            // An earlier unpack with other bytes in every file.
            for (const auto& [name, bytes] : _referenceFiles) {
                fs::create_directories((_dir / name).parent_path());
                std::ofstream(_dir / name, std::ios::binary) << "earlier " << name;
            }
        } else {
            std::ofstream(_dir / _case.output, std::ios::binary) << "the user's earlier file";
        }
    }

    void Check(const Outcome& outcome, const std::map<std::string, std::string>& before, IoFault fault,
               const char* faultName, bool existing, uint64_t n, Row& row) {
        const std::string where = _case.name + (existing ? " (existing output)" : " (new output)") + ", " +
                                  faultName + " on call " + std::to_string(n);
        const auto after = Snapshot(_dir);
        // Files that are neither outputs nor were there before: temporaries.
        uint64_t temps = 0;
        for (const auto& [name, bytes] : after)
            if (!_referenceFiles.count(name) && !before.count(name)) ++temps;
        row.tempsLeft += temps;
        EXPECT_EQ(temps, 0u) << where << ": temporary files left";

        const bool whole = outcome.ok && outcome.result == _reference.result && after == _referenceFiles;
        if (outcome.ok && !whole) {
            ++row.falseSuccesses;
            ADD_FAILURE() << where << ": reported success with a result that is not whole: printed "
                          << outcome.result.size() << " bytes of " << _reference.result.size() << ", "
                          << after.size() << " files of " << _referenceFiles.size();
            for (const auto& [name, bytes] : after)
                ADD_FAILURE() << name << ": " << bytes.size() << " bytes, "
                              << (_referenceFiles.count(name) ? _referenceFiles.at(name).size() : 0)
                              << " expected";
        }
        const bool retried = !quenzil::platform::IsFailure(fault) || fault == IoFault::kInterrupted;
        const bool reported =
            whole || (!retried && !outcome.ok &&
                      (_case.output == "OUT" ? LinePerEntry(outcome.message) : OneLine(outcome.message)));
        if (reported) ++row.reported;
        EXPECT_TRUE(reported) << where << ": " << (outcome.ok ? "success" : "failure: " + outcome.message);

        // Each output file is as before, absent when new, or whole: a failure
        // after the output was put in place (standard output, closing the
        // input) loses nothing, and unpack keeps the entries it wrote.
        bool kept = true;
        for (const auto& [name, bytes] : after) {
            if (!_referenceFiles.count(name)) continue;
            const auto old = before.find(name);
            const bool asBefore = old != before.end() && old->second == bytes;
            if (!asBefore && bytes != _referenceFiles.at(name)) kept = false;
        }
        if (!outcome.ok && _case.output != "OUT")
            for (const auto& [name, bytes] : before)
                if (!after.count(name)) kept = false;
        if (kept && !outcome.ok) ++row.kept;
        EXPECT_TRUE(kept) << where << ": an output was changed or left incomplete";
    }

    const Case& _case;
    fs::path _dir;
    Outcome _reference;
    std::map<std::string, std::string> _referenceFiles;
};

TEST(IoFaults, EveryFileCallFailsInTurn) {
    // Thousands of outputs are committed, each flushed to the disk: in memory
    // when the system offers a folder there, so the sweep takes seconds.
#if !defined(_WIN32)
    if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
#endif
    qtest::TempDir temp;
    std::ostringstream table;
    char line[200];
    std::snprintf(line, sizeof line, "%-20s %10s %9s %9s %8s %10s %15s\n", "entry point", "I/O calls",
                  "injected", "reported", "kept", "temps left", "false successes");
    table << line;
    for (const Case& c : Cases()) {
        Row row;
        Driver driver(c, temp.path());
        driver.Reference();
        for (const Fault& fault : kFaults) {
            driver.Sweep(fault, false, row);
            if (!c.output.empty()) driver.Sweep(fault, true, row);
        }
        std::snprintf(line, sizeof line, "%-20s %10llu %9llu %9llu %8llu %10llu %15llu\n", c.name.c_str(),
                      (unsigned long long)row.calls, (unsigned long long)row.injected,
                      (unsigned long long)row.reported, (unsigned long long)row.kept,
                      (unsigned long long)row.tempsLeft, (unsigned long long)row.falseSuccesses);
        table << line;
        EXPECT_EQ(row.tempsLeft, 0u);
        EXPECT_EQ(row.falseSuccesses, 0u);
    }
    std::printf("%s", table.str().c_str());
    std::ofstream("io_faults_table.txt") << table.str();
}

}  // namespace
