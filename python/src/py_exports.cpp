// The installer's calls: the version a project file stores, and the ANSI to
// UTF-16 conversion.
#include "bindings.h"
#include "py_paths.h"

#include "quenzil/api/project.h"
#include "quenzil/exports/convert_to_unicode.h"
#include "quenzil/exports/diagnostic_hooks.h"

#include <mutex>
#include <string>

namespace py = pybind11;

namespace quenzil::python {
namespace {

// Conversions share the process-wide code page and message box sink, so they
// run one at a time.
std::mutex conversionMutex;

// ConvertToUnicode on paths already in the code page's bytes; codePage 0
// keeps the library's. None on success, else the caption of the message box
// the library would show and the path it names.
py::object ConvertToUnicodeFile(const std::string& input, const std::string& output, uint32_t codePage) {
    std::string caption;
    std::string shownPath;
    bool converted = false;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(conversionMutex);
        SetMessageBoxSink([&](std::string_view boxCaption, std::string_view boxText) {
            caption = boxCaption;
            shownPath = boxText;
        });
        const uint32_t previous = codePage != 0 ? SetAnsiCodePage(codePage) : 0;
        converted = ConvertToUnicode(input.c_str(), output.c_str());
        if (codePage != 0) SetAnsiCodePage(previous);
        SetMessageBoxSink({});
    }
    if (converted) return py::none();
    return py::make_tuple(caption, py::bytes(shownPath));
}

}  // namespace

void BindExports(py::module_& module) {
    module.def(
        "file_version",
        [](py::handle path) {
            const std::filesystem::path file = ToPath(path);
            FileVersion version;
            {
                py::gil_scoped_release unlocked;
                version = quenzil::file_version(file);
            }
            return py::make_tuple(version.major, version.minor, version.fixed, version.build);
        },
        py::arg("path"));
    module.def("convert_to_unicode", &ConvertToUnicodeFile, py::arg("source"), py::arg("target"),
               py::arg("codepage"));
}

}  // namespace quenzil::python
