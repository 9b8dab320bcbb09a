// The installer's calls: the version a project file stores, and the ANSI to
// UTF-16 conversion.
#include "bindings.h"
#include "py_errors.h"
#include "py_paths.h"

#include "quenzil/api/project.h"
#include "quenzil/exports/convert_to_unicode.h"
#include "quenzil/platform/code_page.h"
#include "quenzil/platform/diagnostics.h"

#include <pybind11/stl.h>

#include <mutex>
#include <optional>
#include <string>

namespace py = pybind11;

namespace quenzil::python {
namespace {

// Conversions share the process-wide code page and message box sink, so they
// run one at a time.
std::mutex conversionMutex;

// A path (bytes as the file system spells it, UTF-8 on POSIX) re-encoded for
// the code page the conversion reads paths in.
std::string PathInCodePage(const std::string& path, uint32_t codePage) {
    using namespace quenzil::platform;
    const std::u16string wide = MultiByteToWide(kCodePageUtf8, path);
    const std::string narrow = WideToMultiByte(codePage, wide);
    if (MultiByteToWide(codePage, narrow) != wide)
        throw py::value_error("the path cannot be written in code page " + std::to_string(codePage));
    return narrow;
}

void ConvertToUnicodeFile(py::handle source, py::handle target, std::optional<uint32_t> codePage) {
    using namespace quenzil::platform;
    if (codePage &&
        (*codePage == kCodePageAnsi || *codePage == kCodePageThreadAnsi || !IsCodePageSupported(*codePage)))
        throw py::value_error("code page " + std::to_string(*codePage) + " is not supported here");
    std::string input = PathBytes(source);
    std::string output = PathBytes(target);
    if (codePage) {
        input = PathInCodePage(input, *codePage);
        output = PathInCodePage(output, *codePage);
    }
    std::string caption;
    std::string shownPath;
    bool converted = false;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(conversionMutex);
        // The conversion reports a failure in a message box: keep its caption
        // and path for the exception instead of showing it.
        SetMessageBoxSink([&](std::string_view boxCaption, std::string_view boxText) {
            caption = boxCaption;
            shownPath = boxText;
        });
        const uint32_t previous = codePage ? SetAnsiCodePage(*codePage) : 0;
        converted = ConvertToUnicode(input.c_str(), output.c_str());
        if (codePage) SetAnsiCodePage(previous);
        SetMessageBoxSink({});
    }
    if (converted) return;
    const std::string path =
        WideToMultiByte(kCodePageUtf8, MultiByteToWide(codePage.value_or(kCodePageAnsi), shownPath));
    SetPythonError(quenzil::Error(caption + ": " + path, {"ConvertToUnicode", 0, {}, path, 0, 0}));
    throw py::error_already_set();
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
               py::arg("codepage") = py::none());
}

}  // namespace quenzil::python
