// The output layer's decisions, the same on every system: what a target is
// written through, which failure is kept, what a commit and an abandon do.
// The system calls are output_system.h's (os::).
#include "quenzil/platform/output_file.h"

#include "quenzil/platform/output_system.h"
#include "quenzil/platform/replace_batch_state.h"
#include "quenzil/platform/temp_name.h"
#include "quenzil/platform/temp_registry.h"
#include "quenzil/platform/write_buffer.h"

namespace quenzil::platform {

namespace os = output_system;

struct OutputFile::State {
    os::Handle handle = os::kNoHandle;
    bool replacing = false;
    bool inPlace = false;  // an existing regular file written from its start
    bool standardOutput = false;
    bool renameRefused = false;  // the failure came when the temporary file was renamed
    os::Target target;           // what a commit replaces
    NativeString temp;           // the temporary file, while it exists
    // The folder that target and temp are names in (opened by OpenIn), else
    // none: they are paths.
    std::shared_ptr<const Folder> folder;
    ReplaceBatch* batch = nullptr;  // takes the written file at Commit, when set
    int registrySlot = -1;
    os::Identity identity;  // of the target (when it existed) or of the handle
    WriteBuffer pending;    // small writes collected into blocks
    uint64_t position = 0;
    int error = 0;  // first failure; every later operation fails with it

    // Keeps the first failure; false when there is one.
    bool Check(int systemError) {
        if (error == 0) error = systemError;
        return error == 0;
    }
    bool WriteThrough(const char* data, size_t size) { return Check(os::WriteAll(handle, data, size)); }
    // Writes the collected bytes to the system.
    bool Drain() {
        return pending.Drain([this](const char* bytes, size_t count) { return WriteThrough(bytes, count); });
    }
    // Releases the handle, keeping a failure to close.
    void Close() {
        Check(os::Close(handle));
        handle = os::kNoHandle;
    }
};

namespace {

constexpr int kTempAttempts = 100;
// A temporary file whose removal is refused is tried again: a file system
// may refuse it for a moment (on Windows while a scanner has it open).
constexpr int kRemoveAttempts = 3;

OutputFile::State* Refuse(OutputFailure* failure, int error) {
    if (failure != nullptr) failure->systemError = error;
    return nullptr;
}

// Holds the interrupts while a temporary file is created and registered, so
// an interrupt in between cannot leave it behind.
class InterruptsHeld {
public:
    InterruptsHeld() { os::HoldInterrupts(); }
    ~InterruptsHeld() { Release(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    void Release() {
        if (_held) os::ReleaseInterrupts();
        _held = false;
    }

private:
    bool _held = true;
};

// Removes the temporary file of a replacing output and forgets it.
void RemoveTemp(OutputFile::State& s) {
    DiscardTemp(s.folder.get(), s.temp, s.registrySlot);
    s.registrySlot = -1;
    s.temp.clear();
}

// Creates the temporary file under a fresh name beside the target.
os::Handle CreateTemp(OutputFile::State& s, int* error) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        NativeString name = os::TempNameBeside(s.target.path, TempNameDigits());
        const os::Handle handle =
            os::CreateTemp(s.folder.get(), name, s.target.kind == os::Target::Kind::kFile, error);
        if (handle != os::kNoHandle) {
            s.temp = std::move(name);
            return handle;
        }
        if (!os::IsNameTaken(*error)) return os::kNoHandle;
    }
    return os::kNoHandle;
}

// Makes s a replacing output: its temporary file created beside the target
// and registered, with the target's owner and permissions when it existed.
// Null, nothing left behind, when it cannot.
OutputFile::State* StartReplacing(OutputFile::State& s, OutputFailure* failure) {
    int error = 0;
    InterruptsHeld held;
    s.handle = CreateTemp(s, &error);
    if (s.handle == os::kNoHandle) return Refuse(failure, error);
    s.registrySlot = RegisterTempFile(os::CleanupPath(s.folder.get(), s.temp));
    held.Release();
    s.replacing = true;
    s.identity = s.target.identity;
    s.pending.Reserve();
    if (s.target.kind == os::Target::Kind::kFile && (error = os::TakeAttributes(s.handle, s.target)) != 0) {
        os::Close(s.handle);
        s.handle = os::kNoHandle;
        RemoveTemp(s);
        return Refuse(failure, error);
    }
    return &s;
}

// Makes s an output written straight through the open handle.
OutputFile::State* StartStraight(OutputFile::State& s, os::Handle handle) {
    s.handle = handle;
    s.pending.Reserve();
    return &s;
}

// Opens what path names, as Open describes; null with *failure set when it
// cannot, and Refusal::kChanged when the path changed while it was opened.
OutputFile::State* OpenTarget(OutputFile::State& s, const NativeString& path, OutputFailure* failure) {
    s.target = os::LookAt(path);
    if (s.target.error != 0) return Refuse(failure, s.target.error);
    if (s.target.kind != os::Target::Kind::kOther) return StartReplacing(s, failure);
    int error = 0;
    const os::Handle handle = os::OpenExisting(path, false, &s.identity, &error);
    if (handle == os::kNoHandle) return Refuse(failure, error);
    return StartStraight(s, handle);
}

// The system's spelling of path; empty, with *failure set, for an empty path.
NativeString PathToOpen(const std::u16string& path, OutputFailure* failure) {
    Refuse(failure, 0);
    NativeString native = os::SystemPath(path);
    if (native.empty()) Refuse(failure, os::ErrorFor(os::Refusal::kNoPath));
    return native;
}

// Opens the existing regular file at path to be written in place.
OutputFile::State* OpenInPlaceTarget(OutputFile::State& s, const NativeString& path, OutputFailure* failure) {
    int error = 0;
    const os::Handle handle = os::OpenExisting(path, true, &s.identity, &error);
    if (handle == os::kNoHandle) return Refuse(failure, error);
    s.inPlace = true;
    s.target.kind = os::Target::Kind::kFile;
    return StartStraight(s, handle);
}

// Opens the output that replaces name inside folder.
OutputFile::State* OpenName(OutputFile::State& s, std::shared_ptr<const Folder> folder,
                            std::u16string_view name, OutputFailure* failure) {
    if (folder == nullptr) return Refuse(failure, os::ErrorFor(os::Refusal::kBadName));
    s.target = os::LookAtName(*folder, name);
    if (s.target.error != 0) return Refuse(failure, s.target.error);
    s.folder = std::move(folder);
    return StartReplacing(s, failure);
}

// Closes the file of a commit: one written in place ends where the writing
// stopped, and the bytes reach the disk before the file takes the target's
// place (a batch flushes its files itself where the system does it at once).
void CloseFinished(OutputFile::State& s) {
    if (s.inPlace && s.error == 0) s.Check(os::Truncate(s.handle, s.position));
    const bool flushHere = s.inPlace || (s.replacing && (s.batch == nullptr || !os::kBatchFlushesFiles));
    if (flushHere && s.error == 0) s.Check(os::Flush(s.handle));
    s.Close();
}

// The temporary file is the batch's now (replace_batch.h).
bool HandToBatch(OutputFile::State& s) {
    s.batch->Pending().Add({s.folder, std::move(s.temp), s.target.path, s.registrySlot});
    s.registrySlot = -1;
    s.temp.clear();
    return true;
}

// Renames the closed temporary file over the target.
bool ReplaceTarget(OutputFile::State& s) {
    if (!s.Check(
            os::Replace(s.folder.get(), s.temp, s.target.path, s.target.kind == os::Target::Kind::kFile))) {
        s.renameRefused = true;
        RemoveTemp(s);
        return false;
    }
    UnregisterTempFile(s.registrySlot);
    s.registrySlot = -1;
    s.temp.clear();
    os::FlushFolderOf(s.folder.get(), s.target.path);
    return true;
}

}  // namespace

void DiscardTemp(const Folder* folder, const NativeString& temp, int registrySlot) {
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt)
        if (os::Remove(folder, temp) == 0) break;
    UnregisterTempFile(registrySlot);
}

OutputFile::OutputFile() = default;
OutputFile::OutputFile(std::unique_ptr<State> state) : _state(std::move(state)) {}
OutputFile::~OutputFile() { Abandon(); }
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Abandon();
        _state = std::move(other._state);
    }
    return *this;
}

OutputFile OutputFile::Open(const std::u16string& path, OutputFailure* failure) {
    const NativeString native = PathToOpen(path, failure);
    if (native.empty()) return OutputFile();
    // Two tries: a path that turns into a regular file between the look and
    // the open is looked at again rather than written over in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto state = std::make_unique<State>();
        OutputFailure tried;
        if (OpenTarget(*state, native, &tried) != nullptr) return OutputFile(std::move(state));
        if (tried.systemError != os::ErrorFor(os::Refusal::kChanged)) {
            Refuse(failure, tried.systemError);
            return OutputFile();
        }
    }
    Refuse(failure, os::ErrorFor(os::Refusal::kUnsettled));
    return OutputFile();
}

OutputFile OutputFile::OpenIn(std::shared_ptr<const Folder> folder, std::u16string_view name,
                              ReplaceBatch* batch, OutputFailure* failure) {
    Refuse(failure, 0);
    auto state = std::make_unique<State>();
    state->batch = batch;
    if (OpenName(*state, std::move(folder), name, failure) == nullptr) return OutputFile();
    return OutputFile(std::move(state));
}

OutputFile OutputFile::OpenInPlace(const std::u16string& path, OutputFailure* failure) {
    const NativeString native = PathToOpen(path, failure);
    auto state = std::make_unique<State>();
    if (native.empty() || OpenInPlaceTarget(*state, native, failure) == nullptr) return OutputFile();
    return OutputFile(std::move(state));
}

OutputFile OutputFile::StandardOutput() {
    auto state = std::make_unique<State>();
    state->standardOutput = true;
    const os::Handle handle = os::StandardOutput(&state->identity, &state->error);
    if (handle == os::kNoHandle) return OutputFile();
    StartStraight(*state, handle);
    return OutputFile(std::move(state));
}

bool OutputFile::IsOpen() const { return _state != nullptr && _state->handle != os::kNoHandle; }

bool OutputFile::IsReplacing() const { return IsOpen() && _state->replacing; }

bool OutputFile::IsSameFileAs(const std::u16string& path) const {
    if (!IsOpen() || (_state->replacing && _state->target.kind != os::Target::Kind::kFile)) return false;
    const NativeString native = os::SystemPath(path);
    os::Identity other;
    return !native.empty() && os::IdentityOf(native, &other) && other == _state->identity;
}

bool OutputFile::CanSeek() const { return IsOpen() && os::CanSeek(_state->handle); }

bool OutputFile::Write(const void* data, size_t size) {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error != 0) return false;
    s.position += size;
    return s.pending.Append(static_cast<const char*>(data), size,
                            [&s](const char* bytes, size_t count) { return s.WriteThrough(bytes, count); });
}

bool OutputFile::SeekTo(uint64_t position) {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error != 0 || !s.Drain() || !s.Check(os::SeekTo(s.handle, position))) return false;
    s.position = position;
    return true;
}

uint64_t OutputFile::Position() const { return _state != nullptr ? _state->position : 0; }

bool OutputFile::Commit() {
    if (!IsOpen()) return false;
    State& s = *_state;
    if (s.error == 0) s.Drain();
    s.pending.Discard();
    if (s.standardOutput) {
        s.handle = os::kNoHandle;
        return s.error == 0;
    }
    CloseFinished(s);
    if (!s.replacing) return s.error == 0;
    if (s.error != 0) {
        RemoveTemp(s);
        return false;
    }
    return s.batch != nullptr ? HandToBatch(s) : ReplaceTarget(s);
}

void OutputFile::Abandon() {
    if (!IsOpen()) return;
    State& s = *_state;
    if (!s.standardOutput) os::Close(s.handle);
    s.handle = os::kNoHandle;
    s.pending.Discard();
    if (s.replacing) RemoveTemp(s);
}

OutputFailure OutputFile::LastFailure() const {
    OutputFailure failure;
    if (_state != nullptr) {
        failure.systemError = _state->error;
        failure.atRename = _state->renameRefused;
    }
    return failure;
}

}  // namespace quenzil::platform
