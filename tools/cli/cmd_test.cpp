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

constexpr uint32_t kMaxJobs = 1024;

JsonWriter JsonObject(const std::string& file, const IntegrityResult& r) {
    JsonWriter json;
    BeginFileObject(json, file, r.ok ? nullptr : &r.error);
    if (r.encryptionLevel >= 0)
        json.Integer("encryptionLevel", r.encryptionLevel);
    else
        json.Null("encryptionLevel");
    json.End();
    return json;
}

// Checks files on up to jobs threads and hands each result to print in the
// order of files, as soon as it and every one before it are done.
template <typename Print>
void CheckInOrder(const std::vector<std::string>& files, uint32_t jobs, Print print) {
    if (jobs <= 1 || files.size() <= 1) {
        for (size_t i = 0; i < files.size(); ++i) print(i, CheckProjectFile(files[i]));
        return;
    }
    std::vector<std::optional<IntegrityResult>> results(files.size());
    std::mutex mutex;
    std::condition_variable finished;
    size_t next = 0;
    auto worker = [&] {
        for (;;) {
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next == files.size()) return;
                index = next++;
            }
            IntegrityResult result = CheckProjectFile(files[index]);
            {
                std::lock_guard<std::mutex> lock(mutex);
                results[index] = std::move(result);
            }
            finished.notify_one();
        }
    };
    std::vector<std::thread> pool;
    try {
        for (size_t i = 0; i < std::min<size_t>(jobs, files.size()); ++i) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started do the work.
        if (pool.empty()) worker();
    }

    for (size_t i = 0; i < files.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return results[i].has_value(); });
        IntegrityResult result = std::move(*results[i]);
        results[i].reset();
        lock.unlock();
        print(i, result);
    }
    for (std::thread& thread : pool) thread.join();
}

int Test(const ParsedArgs& args) {
    RequirePositional(args, 1, SIZE_MAX);
    uint32_t jobs = std::max(1u, std::thread::hardware_concurrency());
    if (args.Has("jobs")) {
        jobs = ParseUnsigned(args.Value("jobs"), "jobs", false);
        if (jobs == 0 || jobs > kMaxJobs)
            throw UsageError{"option '--jobs' needs a number from 1 to " + std::to_string(kMaxJobs)};
    }
    const bool json = args.Has("json");
    const std::vector<std::string>& files = args.positional;
    bool allSound = true;
    JsonArrayOut array(json);
    CheckInOrder(files, jobs, [&](size_t index, const IntegrityResult& result) {
        allSound = allSound && result.ok;
        if (json) {
            array.Add(JsonObject(files[index], result));
        } else {
            std::printf("%s: %s\n", ShownArg(files[index]).c_str(),
                        result.ok ? "OK" : result.problem.c_str());
        }
        std::fflush(stdout);
    });
    return allSound ? kExitOk : kExitBadInput;
}

}  // namespace

const Command& TestCommand() {
    static const Command command{
        "test",
        "test FILE... [--json] [-j N]    check project files for damage",
        "usage: quenzil test FILE... [--json] [-j N]\n"
        "\n"
        "Checks each project file as zip tools test an archive, and more: every\n"
        "entry is read whole and its CRC-32 compared with the recorded one, the\n"
        "encryption descriptor is read and its level must be known, the document\n"
        "is parsed to its end, and every element text that reads as a blob value\n"
        "naming an entry of the container must lie inside that entry.\n"
        "\n"
        "Prints one line per file, in the order given: 'FILE: OK', or the file and\n"
        "the first problem found, naming the entry it concerns.\n"
        "\n"
        "Options:\n"
        "  --json        print a JSON array with one object per file: \"file\",\n"
        "                \"status\" (\"OK\", \"missing\", \"damaged\", ...), \"error\"\n"
        "                (null or its type, code, message and entry) and\n"
        "                \"encryptionLevel\" (null where not known)\n"
        "  -j, --jobs N  check N files at a time (default: the number of cores)\n"
        "\n"
        "Exit status: 0 when every file is sound, 1 when any is not, 2 usage error.\n",
        {{"json", false, false}, {"jobs", true, false, 'j'}},
        Test};
    return command;
}

}  // namespace quenzil::cli
