#pragma once
// Quenzil's high-level C++ interface: one include for reading project files.
//
//     #include <quenzil/api/quenzil.hpp>
//     #include <iostream>
//
//     int main(int argc, char** argv) try {
//         quenzil::Project project(argv[1]);  // "PK" or "KR" records, any encryption level
//         quenzil::Tree tree = project.tree();
//         for (quenzil::Element step : tree.root().child("Steps").children())
//             std::cout << step.child("Text").text() << ": " << tree.find_id(std::stoul(std::string(
//                              step.child("Uses").text()))).child("Name").text() << "\n";
//         std::cout << project.read_blob(tree.root().child("Notes").text());  // "offset size entry"
//     } catch (const quenzil::Error& e) { std::cerr << e.what() << "\n"; return 1; }
//
// Everything is UTF-8 and value types; every failure is a quenzil::Error (a
// std::runtime_error). These headers name no Expat type and need no macro,
// so a program may use Expat's UTF-8 build beside them. Link Quenzil::api
// (CMake) or quenzil-api (pkg-config). The handler interface of
// quenzil/reader/sax_reader.h stays available beside this one.
//
//   Project      open a file: encryption level, entries, read an entry whole
//                or as a checked stream, the deciphered document, blobs
//   EventStream  a streaming pass over the document's events, flat memory
//   Tree         the document in memory: elements, attributes, text, ids
//   Writer       write a project file, as `quenzil pack` does

#include "quenzil/api/blob.h"
#include "quenzil/api/entry_info.h"
#include "quenzil/api/entry_stream.h"
#include "quenzil/api/error.h"
#include "quenzil/api/event.h"
#include "quenzil/api/event_stream.h"
#include "quenzil/api/project.h"
#include "quenzil/api/tree.h"
#include "quenzil/api/writer.h"
