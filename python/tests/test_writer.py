"""Writing project files as `quenzil pack` does, and reading them back."""

import subprocess

import pytest

import quenzil
from conftest import TOOL

DRAWING = bytes(range(256)) * 40
NOTES = "Schrauben: 4 × M6\n".encode()


def document(drawing, notes):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<kor:ProjectFile>\n'
            f"  <Version><Major>7</Major><Minor>0</Minor><Fixed>3</Fixed><Build>1</Build></Version>\n"
            f'  <Part material="Lärche"><id>5</id><Drawing>{drawing}</Drawing><Notes>{notes}</Notes></Part>\n'
            f"  <Uses>5</Uses>\n</kor:ProjectFile>\n")


# (level, key, KR records)
FORMS = [(0, 0, False), (1, 0x5EED1234, False), (2, 0, False), (0, 0, True), (1, 7, True), (2, 0, True)]


@pytest.mark.parametrize("level,key,kr", FORMS)
def test_written_files_read_back(tmp_path, level, key, kr):
    path = tmp_path / "written.kpf"
    with quenzil.Writer(path, level=level, key=key, kr=kr) as writer:
        drawing = writer.add_blob("drawing", DRAWING)
        notes = writer.add_blob("notes", bytearray(NOTES))
        text = document(drawing, notes)
        writer.write_document(text[:50])
        writer.write_document(text[50:].encode())
    assert quenzil.file_version(path) == (7, 0, 3, 1)
    with quenzil.open(path) as project:
        assert project.encryption_level == level
        assert {e.local_signature for e in project.entries} == {"KR" if kr else "PK"}
        assert project.header() == text.encode()
        assert project.test().ok
        tree = project.tree()
        part = tree.find_id(int(tree.root.find("Uses").text))
        assert part.get("material") == "Lärche"
        assert project.read_blob(part.find("Drawing").text) == DRAWING
        assert project.read_blob(part.find("Notes").text) == NOTES
    # The tool reads what the module wrote.
    listed = subprocess.run([TOOL, "test", str(path)], capture_output=True, text=True)
    assert listed.returncode == 0, listed.stderr


def test_module_reads_what_pack_wrote(tmp_path):
    header = tmp_path / "header.xml"
    header.write_text(document("{{blob:drawing}}", "{{blob:notes}}"), encoding="utf-8")
    (tmp_path / "drawing.bin").write_bytes(DRAWING)
    (tmp_path / "notes.txt").write_bytes(NOTES)
    out = tmp_path / "packed.kpf"
    subprocess.run([TOOL, "pack", str(out), "--header", str(header), "--level", "1", "--key", "99",
                    "--alt-signatures", "--blob", f"drawing={tmp_path / 'drawing.bin'}",
                    "--blob", f"notes={tmp_path / 'notes.txt'}", "--quiet"], check=True)
    with quenzil.open(out) as project:
        values = {e.tag: e.text for _, e in project.iterparse() if e.tag in ("Drawing", "Notes")}
        assert project.read_blob(values["Drawing"]) == DRAWING
        assert project.read_blob(values["Notes"]) == NOTES


def test_documents_and_blobs_from_paths(tmp_path):
    (tmp_path / "drawing.bin").write_bytes(DRAWING)
    source = tmp_path / "header.xml"
    path = tmp_path / "from-files.kpf"
    with quenzil.Writer(path) as writer:
        drawing = writer.add_blob("drawing", tmp_path / "drawing.bin")
        source.write_text(document(drawing, drawing), encoding="utf-8")
        writer.write_document(source)
    with quenzil.open(path) as project:
        assert project.header() == source.read_bytes()
        assert project.read("drawing") == DRAWING


@pytest.mark.parametrize("name", ["has space", "../escape", "header.xml", "BLOB_0000", "twice"])
def test_unusable_blob_names_are_refused(tmp_path, name):
    with quenzil.Writer(tmp_path / "refused.kpf") as writer:
        writer.add_blob("twice", b"x")
        with pytest.raises(quenzil.InvalidArgumentError) as raised:
            writer.add_blob(name, b"data")
        assert isinstance(raised.value, ValueError)
        writer.write_document(document("0 1 twice", "0 1 twice"))


def test_a_failed_write_leaves_the_existing_file(tmp_path):
    path = tmp_path / "kept.kpf"
    path.write_bytes(b"precious")
    with pytest.raises(RuntimeError):
        with quenzil.Writer(path, level=2) as writer:
            writer.write_document(document("0 0 x", "0 0 x"))
            raise RuntimeError("stopped halfway")
    assert path.read_bytes() == b"precious"
    assert [p.name for p in tmp_path.iterdir()] == ["kept.kpf"]
    with pytest.raises(quenzil.InvalidArgumentError):
        quenzil.Writer(path, level=3)
    assert path.read_bytes() == b"precious"
