// quenzil.Writer's binary part: writing a project file as `quenzil pack` does.
#include "bindings.h"
#include "py_paths.h"

#include "quenzil/api/writer.h"

#include <memory>
#include <mutex>

namespace py = pybind11;

namespace quenzil::python {
namespace {

// A writer that abort() or a failure lets go of, leaving an existing file as
// it was. Its operations run one at a time, without the interpreter lock
// (pybind11's exceptions need no lock to be thrown).
class WriterHandle {
public:
    WriterHandle(py::handle path, int level, uint32_t key, bool alternativeSignatures) {
        const std::filesystem::path file = ToPath(path);
        Writer::Options options;
        options.level = level;
        options.key = key;
        options.alternative_signatures = alternativeSignatures;
        py::gil_scoped_release unlocked;
        _writer = std::make_unique<Writer>(file, options);
    }

    py::tuple AddBlob(py::handle name, py::buffer data) {
        const std::string entry = NameFromPython(name);
        py::buffer_info info = data.request();
        const std::string_view bytes(static_cast<const char*>(info.ptr),
                                     std::size_t(info.size * info.itemsize));
        BlobRef blob;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(_mutex);
            blob = _Get().add_blob(entry, bytes);
        }
        return py::make_tuple(blob.offset, blob.size, NameToPython(blob.entry));
    }

    void WriteDocument(py::buffer data) {
        py::buffer_info info = data.request();
        const std::string_view bytes(static_cast<const char*>(info.ptr),
                                     std::size_t(info.size * info.itemsize));
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(_mutex);
        _Get().write_document(bytes);
    }

    void Finish() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(_mutex);
        Writer& writer = _Get();
        try {
            writer.finish();
        } catch (...) {
            _writer.reset();  // what was written goes; an existing file stays
            throw;
        }
        _writer.reset();
    }

    void Abort() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(_mutex);
        _writer.reset();
    }

    bool Closed() const { return !_writer; }

private:
    Writer& _Get() {
        if (!_writer) throw py::value_error("the writer is closed");
        return *_writer;
    }
    std::mutex _mutex;
    std::unique_ptr<Writer> _writer;
};

}  // namespace

void BindWriter(py::module_& module) {
    py::class_<WriterHandle>(module, "_Writer")
        .def(py::init<py::handle, int, uint32_t, bool>(), py::arg("path"), py::arg("level"), py::arg("key"),
             py::arg("kr"))
        .def("add_blob", &WriterHandle::AddBlob, py::arg("name"), py::arg("data"))
        .def("write_document", &WriterHandle::WriteDocument, py::arg("data"))
        .def("finish", &WriterHandle::Finish)
        .def("abort", &WriterHandle::Abort)
        .def_property_readonly("closed", &WriterHandle::Closed);
}

}  // namespace quenzil::python
