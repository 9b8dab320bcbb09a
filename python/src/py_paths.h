#pragma once
// Python values as the library takes them: paths, entry names and byte data.

#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>

namespace quenzil::python {

// A str, bytes or os.PathLike as a path. A str is encoded as the file system
// encodes it (os.fsencode); bytes pass unchanged, so on POSIX the library
// gets exactly the bytes of the name.
std::filesystem::path ToPath(pybind11::handle path);
// The same path as its bytes.
std::string PathBytes(pybind11::handle path);

// Entry names are bytes in the container (UTF-8 in practice). They reach
// Python as str, with bytes that are not UTF-8 kept as lone surrogates
// ("surrogateescape"), so every name read can be given back unchanged.
pybind11::str NameToPython(const std::string& name);
std::string NameFromPython(pybind11::handle name);

// UTF-8 text of the library as str.
pybind11::str TextToPython(std::string_view text);

}  // namespace quenzil::python
