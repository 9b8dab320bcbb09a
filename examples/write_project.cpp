// write_project: writes a small project file holding one blob and a document
// that refers to it, enciphered with the fixed key, then reads it back.
//
//   write_project OUT
#include <quenzil/api/quenzil.hpp>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_project OUT\n";
        return 2;
    }
    try {
        quenzil::Writer::Options options;
        options.level = 2;
        quenzil::Writer writer(argv[1], options);
        const quenzil::BlobRef notes = writer.add_blob("notes", "Measure twice, cut once.\n");
        writer.write_document(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kor:ProjectFile>\n"
            "  <Title>Bücherregal</Title>\n  <Notes>" +
            quenzil::blob_value_text(notes) + "</Notes>\n</kor:ProjectFile>\n");
        writer.finish();

        const quenzil::Project project(argv[1]);
        const quenzil::Tree tree = project.tree();
        std::cout << tree.root().child("Title").text() << ": "
                  << project.read_blob(tree.root().child("Notes").text());
        return 0;
    } catch (const quenzil::Error& e) {
        std::cerr << "write_project: " << e.what() << "\n";
        return 1;
    }
}
