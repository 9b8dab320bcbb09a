// quenzil test: the integrity check of project files, several at a time.
#include "tools/cli/commands.h"
#include "tools/cli/error_report.h"
#include "tools/cli/integrity_check.h"
#include "tools/cli/json_report.h"
#include "tools/cli/text.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quenzil::cli {
namespace {

// The upper bound --jobs accepts; each job is one thread, so this caps the threads a single run
// can start.
constexpr uint32_t kMaxJobs = 1024;

// Builds one file's JSON object; the error is passed only for a file that failed, so a passing
// file gets no error details.
JsonWriter JsonObject(const std::string& file, const IntegrityResult& r) {
    JsonWriter json;
    BeginFileObject(json, file, r.ok ? nullptr : &r.error);
    // A negative level means no level was read from the file, and it is written as null.
    if (r.encryptionLevel >= 0)
        json.Integer("encryptionLevel", r.encryptionLevel);
    else
        json.Null("encryptionLevel");
    // warningCount counts every warning, while the array lists only the kept ones, so the two can
    // differ.
    json.Integer("warningCount", int64_t(r.warnings));
    json.BeginArray("warnings");
    for (const std::string& warning : r.keptWarnings) json.String({}, warning);
    // The first End closes the warnings array.
    json.End();
    json.End();
    return json;
}

// Checks files on up to jobs threads and hands each result to print in the
// order of files, as soon as it and every one before it are done.
template <typename Print>
void CheckInOrder(const std::vector<std::string>& files, uint32_t jobs, Print print) {
    // With one job or one file there is nothing to overlap: each file is checked on this thread
    // and printed at once, with no locking.
    if (jobs <= 1 || files.size() <= 1) {
        for (size_t i = 0; i < files.size(); ++i) print(i, CheckProjectFile(files[i]));
        return;
    }
    // Slot i is filled by whichever worker took file i and emptied once printed, so a result is
    // held only until every earlier one has been printed.
    std::vector<std::optional<IntegrityResult>> results(files.size());
    std::mutex mutex;
    std::condition_variable finished;
    // The next file index to hand out, guarded by mutex; a worker returns once every index has
    // been taken.
    size_t next = 0;
    auto worker = [&] {
        for (;;) {
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next == files.size()) return;
                index = next++;
            }
            // The check runs outside the lock, so workers check their files concurrently.
            IntegrityResult result = CheckProjectFile(files[index]);
            {
                std::lock_guard<std::mutex> lock(mutex);
                results[index] = std::move(result);
            }
            // Only the printing loop waits on this condition, so waking one waiter is enough.
            finished.notify_one();
        }
    };
    std::vector<std::thread> pool;
    try {
        // At most one thread per file. If a thread cannot be started, the threads already running
        // share its work; if none started, this thread checks every file before it prints.
        for (size_t i = 0; i < std::min<size_t>(jobs, files.size()); ++i) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started do the work.
        if (pool.empty()) worker();
    }

    // Printing keeps the file order: it waits for result i even when later results are ready. The
    // lock is released before print, so workers can store results while a line is written.
    for (size_t i = 0; i < files.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return results[i].has_value(); });
        IntegrityResult result = std::move(*results[i]);
        results[i].reset();
        lock.unlock();
        print(i, result);
    }
    // Every worker returns once no index is left, so these joins end.
    for (std::thread& thread : pool) thread.join();
}

int Test(const ParsedArgs& args) {
    RequirePositional(args, 1, SIZE_MAX);
    // hardware_concurrency may report 0, so at least one job is used.
    uint32_t jobs = std::max(1u, std::thread::hardware_concurrency());
    if (args.Has("jobs")) {
        jobs = ParseUnsigned(args.Value("jobs"), "jobs", false);
        if (jobs == 0 || jobs > kMaxJobs)
            throw UsageError{"option '--jobs' needs a number from 1 to " + std::to_string(kMaxJobs)};
    }
    const bool json = args.Has("json");
    const bool strict = args.Has("strict");
    const std::vector<std::string>& files = args.positional;
    bool allSound = true;
    JsonArrayOut array(json);
    CheckInOrder(files, jobs, [&](size_t index, IntegrityResult result) {
        // A warning line shows the first kept warning and the number of others; three warnings
        // give "... (and 2 more)".
        if (result.ok && result.warnings != 0) {
            const std::string warning =
                result.keptWarnings.front() +
                (result.warnings > 1 ? " (and " + std::to_string(result.warnings - 1) + " more)" : "");
            // With --strict, a passing file that has warnings fails, with the warning as its
            // problem and a "damaged" error.
            if (strict) {
                result.ok = false;
                result.problem = warning;
                result.error = {"damaged", "BlobEntryNotFound", false, 0, warning, {}};
            } else if (!json) {
                PrintError(ShownArg(files[index]) + ": warning: " + Shown(warning));
            }
        }
        allSound = allSound && result.ok;
        if (json) {
            array.Add(JsonObject(files[index], result));
        } else {
            Print("%s: %s\n", ShownArg(files[index]).c_str(),
                  result.ok ? "OK" : Shown(result.problem).c_str());
        }
        // Flushed after each file, so its line appears as soon as it and every earlier file are
        // done.
        FlushStandardOutput();
    });
    return allSound ? kExitOk : kExitBadInput;
}

}  // namespace

const Command& TestCommand() {
    // Built on the first call and then shared; the option table gives --jobs the short form -j.
    static const Command command{
        "test",
        "test FILE... [--json] [options] check project files for damage",
        "usage: quenzil test FILE... [--json] [--strict] [-j N]\n"
        "\n"
        "Checks each project file as zip tools test an archive, and more: every\n"
        "entry is read whole and its CRC-32 compared with the recorded one, the\n"
        "encryption descriptor is read and its level must be known, each entry's\n"
        "local header must give the name the directory gives and none may be\n"
        "marked as encrypted, the document is parsed to its end, and every element\n"
        "text that reads as a blob value naming an entry of the container must lie\n"
        "inside that entry.\n"
        "\n"
        "Prints one line per file, in the order given: 'FILE: OK', or the file and\n"
        "the first problem found, naming the entry it concerns. A text that reads\n"
        "as a blob value but names no entry may be plain text (\"3 4 apples\"): it\n"
        "is reported as a warning on stderr and the file still passes.\n"
        "\n"
        "Options:\n"
        "  --json        print a JSON array with one object per file: \"file\",\n"
        "                \"status\" (\"OK\", \"missing\", \"damaged\", ...), \"error\"\n"
        "                (null or its type, code, message and entry),\n"
        "                \"encryptionLevel\" (null where not known), and the\n"
        "                warnings in \"warningCount\" and \"warnings\" (the first\n"
        "                16), not on stderr\n"
        "  --strict      fail a file that has such a warning, with the warning as\n"
        "                its problem\n"
        "  -j, --jobs N  check N files at a time (default: the number of cores)\n"
        "\n"
        "Exit status: 0 when every file is sound, 1 when any is not, 2 usage error.\n",
        {{"json", false, false}, {"strict", false, false}, {"jobs", true, false, 'j'}},
        Test};
    return command;
}

}  // namespace quenzil::cli
