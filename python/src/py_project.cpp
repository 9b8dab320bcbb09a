// quenzil.Project's binary part: opening, entries, reads, blobs and the check.
#include "py_project.h"

#include "bindings.h"
#include "project_check.h"
#include "py_paths.h"

#include "quenzil/api/blob.h"
#include "quenzil/api/entry_stream.h"
#include "quenzil/api/error.h"

#include <memory>
#include <mutex>

namespace py = pybind11;

namespace quenzil::python {

// Get returns a copy of the shared pointer, so the caller keeps the project alive for as long as
// it holds that copy, even if Close resets _project meanwhile. Once the project is closed, Get
// raises ValueError and never returns null.
std::shared_ptr<const quenzil::Project> ProjectHandle::Get() const {
    if (!_project) throw py::value_error("I/O operation on a closed project file");
    return _project;
}

namespace {

// Runs read without the interpreter lock and hands its bytes to Python.
template <typename Read>
py::bytes ReadUnlocked(Read&& read) {
    std::string data;
    {
        // The read runs with the interpreter lock released so that other Python threads can
        // proceed. data lives outside this scope, so the bytes object is built only after the lock
        // is taken back, because creating Python objects needs it.
        py::gil_scoped_release unlocked;
        data = read();
    }
    return py::bytes(data.data(), data.size());
}

// A blob value given as its text or as a BlobRef tuple (offset, size, entry).
BlobRef BlobFromPython(py::handle value) {
    // A str is parsed as blob text such as "0 16 data". Any other value goes through pybind11's
    // tuple conversion below.
    if (py::isinstance<py::str>(value)) {
        const std::string text = NameFromPython(value);
        const std::optional<BlobRef> blob = parse_blob_value(text);
        if (!blob) {
            // The library's own error for text that is no blob value.
            throw quenzil::Error("not a blob value: \"" + text + "\"",
                                 {"quenzil::MalformedBlobValue", 0, {}, {}, 0, 0});
        }
        return *blob;
    }
    const py::tuple fields(py::reinterpret_borrow<py::object>(value));
    // A wrong item count raises TypeError. Each number is cast to uint32_t, so (0, 16, "data")
    // gives offset 0, size 16 and entry "data".
    if (fields.size() != 3) throw py::type_error("a blob value is a str or an (offset, size, entry) tuple");
    return BlobRef{fields[0].cast<uint32_t>(), fields[1].cast<uint32_t>(), NameFromPython(fields[2])};
}

py::tuple EntryTuple(const EntryInfo& entry) {
    // The tuple order is name, size, compressed size, method, crc, then the names of the central
    // and local signatures.
    return py::make_tuple(NameToPython(entry.name), entry.size, entry.compressed_size, entry.method,
                          entry.crc, signature_name(entry.central), signature_name(entry.local));
}

// An entry stream that a closed file object lets go of. Its operations run
// one at a time, without the interpreter lock.
class StreamHandle {
public:
    explicit StreamHandle(EntryStream stream) : _stream(std::make_unique<EntryStream>(std::move(stream))) {}

    // Reads into a writable buffer; returns the count, 0 at the end.
    std::size_t ReadInto(py::buffer target) {
        // The writable buffer is requested while the interpreter lock is still held. Its byte
        // length is size times itemsize, so 10 items of 4 bytes give a read of 40 bytes.
        py::buffer_info info = target.request(true);
        py::gil_scoped_release unlocked;
        // The mutex now serialises reads and Close between threads, because the interpreter lock
        // no longer does.
        std::lock_guard<std::mutex> lock(_mutex);
        return _Get().read(info.ptr, std::size_t(info.size * info.itemsize));
    }
    py::bytes ReadAll() {
        return ReadUnlocked([this] {
            // The mutex is taken inside the lambda, after the release, so a thread waiting for
            // another thread's read does not hold the interpreter lock while it waits.
            std::lock_guard<std::mutex> lock(_mutex);
            return _Get().read_all();
        });
    }
    void Close() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(_mutex);
        // Destroying the stream here makes every later read raise ValueError through _Get.
        _stream.reset();
    }

private:
    EntryStream& _Get() {
        // Raised once the lock is held again (pybind11's exceptions need no lock to be thrown).
        if (!_stream) throw py::value_error("I/O operation on a closed entry");
        return *_stream;
    }
    // Guards _stream; every operation locks it before touching the stream.
    std::mutex _mutex;
    std::unique_ptr<EntryStream> _stream;
};

}  // namespace

void BindProject(py::module_& module) {
    py::class_<StreamHandle>(module, "_EntryStream")
        .def("readinto", &StreamHandle::ReadInto, py::arg("buffer"))
        .def("readall", &StreamHandle::ReadAll)
        .def("close", &StreamHandle::Close);

    py::class_<ProjectHandle>(module, "_Project")
        .def(py::init([](py::handle path) {
                 // The path is converted while the lock is held, since that reads a Python object.
                 // Only the opening of the project runs unlocked.
                 const std::filesystem::path file = ToPath(path);
                 py::gil_scoped_release unlocked;
                 return std::make_unique<ProjectHandle>(quenzil::Project(file));
             }),
             py::arg("path"))
        .def("close", &ProjectHandle::Close)
        .def_property_readonly("closed", &ProjectHandle::Closed)
        .def_property_readonly("encryption_level",
                               [](const ProjectHandle& self) { return self.Get()->encryption_level(); })
        .def("entries",
             [](const ProjectHandle& self) {
                 py::list entries;
                 // Each call builds a new list of new tuples from the project's entries.
                 for (const EntryInfo& entry : self.Get()->entries()) entries.append(EntryTuple(entry));
                 return entries;
             })
        .def("find_entry",
             [](const ProjectHandle& self, py::handle name) -> py::object {
                 const EntryInfo* entry = self.Get()->find_entry(NameFromPython(name));
                 // An unknown name gives None rather than an error.
                 if (entry == nullptr) return py::none();
                 return EntryTuple(*entry);
             })
        .def("read",
             [](const ProjectHandle& self, py::handle name) {
                 // The local reference keeps the project alive through the unlocked read, even if
                 // another thread closes the handle. The name is converted before the release
                 // because that touches Python objects.
                 const std::shared_ptr<const quenzil::Project> project = self.Get();
                 const std::string entry = NameFromPython(name);
                 return ReadUnlocked([&] { return project->read(entry); });
             })
        .def("open_entry",
             [](const ProjectHandle& self, py::handle name) {
                 const std::shared_ptr<const quenzil::Project> project = self.Get();
                 const std::string entry = NameFromPython(name);
                 py::gil_scoped_release unlocked;
                 // The StreamHandle is returned as a unique_ptr, so its ownership passes to the
                 // Python object.
                 return std::make_unique<StreamHandle>(project->open(entry));
             })
        .def("header",
             [](const ProjectHandle& self) {
                 const std::shared_ptr<const quenzil::Project> project = self.Get();
                 return ReadUnlocked([&] { return project->document(); });
             })
        .def("read_blob",
             [](const ProjectHandle& self, py::handle value) {
                 const std::shared_ptr<const quenzil::Project> project = self.Get();
                 // The value is converted and validated before the release, so a malformed value
                 // raises without any reading.
                 const BlobRef blob = BlobFromPython(value);
                 return ReadUnlocked([&] { return project->read_blob(blob); });
             })
        .def("open_blob",
             [](const ProjectHandle& self, py::handle value) {
                 const std::shared_ptr<const quenzil::Project> project = self.Get();
                 const BlobRef blob = BlobFromPython(value);
                 py::gil_scoped_release unlocked;
                 return std::make_unique<StreamHandle>(project->open_blob(blob));
             })
        .def("check", [](const ProjectHandle& self) {
            const std::shared_ptr<const quenzil::Project> project = self.Get();
            CheckResult result;
            {
                py::gil_scoped_release unlocked;
                // The check runs unlocked; its result is turned into Python objects only after
                // this scope ends and the lock is held again.
                result = CheckProject(*project);
            }
            // The result is returned as (ok, problem, entry).
            return py::make_tuple(result.ok, TextToPython(result.problem), NameToPython(result.entry));
        });

    module.def(
        "parse_blob_value",
        [](py::handle text) -> py::object {
            // Unlike read_blob, malformed text gives None here instead of raising.
            const std::optional<BlobRef> blob = parse_blob_value(NameFromPython(text));
            if (!blob) return py::none();
            return py::make_tuple(blob->offset, blob->size, NameToPython(blob->entry));
        },
        py::arg("text"));
}

}  // namespace quenzil::python
