"""Reading the bundled samples: every form, the events, the tree, ids and blobs."""

import xml.parsers.expat

import pytest

import quenzil
from conftest import SAMPLE_SOURCES

# (file, encryption level, signature form of the records)
SHED_FORMS = [
    ("plain.kpf", 0, "PK"),
    ("level1.kpf", 1, "PK"),
    ("level2.kpf", 2, "PK"),
    ("alt-signatures.kpf", 0, "KR"),
]


@pytest.mark.parametrize("name,level,signature", SHED_FORMS)
def test_every_form_reads_the_same_document(samples, name, level, signature):
    with quenzil.open(samples / name) as project:
        assert project.encryption_level == level
        assert {e.central_signature for e in project.entries} == {signature}
        assert {e.local_signature for e in project.entries} == {signature}
        assert "header.xml" in project.namelist()
        header = project.header()
        assert header.startswith(b'<?xml version="1.0"')
        with quenzil.open(samples / "plain.kpf") as plain:
            assert header == plain.header()
        assert project.test() == (True, "", "")
    assert quenzil.file_version(samples / name) == (3, 1, 0, 27)


def test_file_version_is_a_named_tuple(samples):
    version = quenzil.file_version(samples / "version-only.kpf")
    assert (version.major, version.minor, version.fixed, version.build) == (1, 4, 2, 108)


def test_entries_describe_the_records(samples):
    with quenzil.open(samples / "level1.kpf") as project:
        names = project.namelist()
        assert names[0] == "blob_0000"
        for info in project.entries:
            data = project.read(info.name)
            assert len(data) == info.size
            assert info.method in (0, 8)
            assert info.crc == __import__("zlib").crc32(data)
        assert project.getinfo("HEADER.XML").name == "header.xml"
        with pytest.raises(quenzil.EntryNotFoundError):
            project.getinfo("nothing")
        with pytest.raises(quenzil.EntryNotFoundError) as raised:
            project.read("nothing")
        assert isinstance(raised.value, KeyError)


def expat_events(document):
    """(event, tag, attrib, text, depth) of a document as Python's own Expat sees it."""
    events, open_elements = [], []
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = False

    def start(tag, attrib):
        if open_elements:
            open_elements[-1]["children"] = True
        open_elements.append({"text": "", "children": False})
        events.append(("start", tag, attrib, None, len(open_elements)))

    def end(tag):
        element = open_elements.pop()
        text = element["text"] if not element["children"] and element["text"] else None
        events.append(("end", tag, None, text, len(open_elements) + 1))

    def characters(data):
        open_elements[-1]["text"] += data

    parser.StartElementHandler, parser.EndElementHandler = start, end
    parser.CharacterDataHandler = characters
    parser.Parse(document, True)
    return events


RICH_DOCUMENT = ('<?xml version="1.0" encoding="UTF-8"?>\n<kor:ProjectFile a="1" b="&lt;zwei&gt;">'
                 '<Ünïcødé ß="straße">Grüße &amp; 项目 😀</Ünïcødé><Empty/><Mixed>x<In>y</In>z</Mixed>'
                 '</kor:ProjectFile>').encode()


@pytest.mark.parametrize("name", ["plain.kpf", "level2.kpf", "written"])
def test_iterparse_gives_what_expat_gives(samples, tmp_path, name):
    path = samples / name
    if name == "written":
        path = tmp_path / "rich.kpf"
        with quenzil.Writer(path, level=1, key=3) as writer:
            writer.write_document(RICH_DOCUMENT)
    with quenzil.open(path) as project:
        ours = [(event, e.tag, e.attrib if event == "start" else None, e.text if event == "end" else None,
                 e.depth) for event, e in project.iterparse(("start", "end"))]
        assert ours == expat_events(project.header())


def test_iterparse_hands_out_one_element_per_element(samples):
    with quenzil.open(samples / "plain.kpf") as project:
        started = []
        for event, element in project.iterparse(events=("start", "end")):
            if event == "start":
                started.append(element)
            else:
                assert started.pop() is element
        assert started == []
        with pytest.raises(ValueError):
            next(project.iterparse(events=("comment",)))


def test_blobs_as_bytes_and_files(samples):
    drawing = (SAMPLE_SOURCES / "drawing.svg").read_bytes()
    notes = (SAMPLE_SOURCES / "notes.txt").read_bytes()
    with quenzil.open(samples / "level1.kpf") as project:
        values = {e.tag: e.text for _, e in project.iterparse() if e.tag in ("Drawing", "Notes")}
        assert project.read_blob(values["Drawing"]) == drawing
        blob = quenzil.parse_blob_value(values["Notes"])
        assert blob == (0, len(notes), "notes") and str(blob) == values["Notes"]
        assert project.read_blob(blob) == notes
        with project.open_blob(values["Drawing"]) as file:
            assert file.read(10) == drawing[:10]
            assert file.read() == drawing[10:]
        with project.open("notes") as file:
            assert b"".join(iter(lambda: file.read(7), b"")) == notes
        for value in ["nonsense", "0 9999999 notes"]:
            with pytest.raises(quenzil.BlobError):
                project.read_blob(value)
    assert quenzil.parse_blob_value("not a value") is None


def test_tree_resolves_ids_as_the_reader_does(samples):
    with quenzil.open(samples / "plain.kpf") as project:
        tree = project.tree()
    assert tree.root.tag == "kor:ProjectFile"
    assert tree.id_count == 6
    steps = tree.root.find("Steps").findall("Step")
    uses = [tree.find_id(int(step.find("Uses").text)).find("Name").text for step in steps]
    assert uses == ["Floor panel", "Wall panel", "Roof sheet"]
    assert [step.id for step in steps] == [10, 11, 12]
    assert steps[1].parent == tree.root.find("Steps")
    assert tree.find_id(99) is None
    assert [child.tag for child in steps[0]] == ["id", "Text", "Uses"]
    with quenzil.open(samples / "dangling.kpf") as project:
        dangling = project.tree()
    step = dangling.find_id(10)
    assert dangling.find_id(int(step.find("Uses").text)) is None


def test_closed_project_refuses_work(samples):
    project = quenzil.open(samples / "plain.kpf")
    project.close()
    assert project.closed
    with pytest.raises(ValueError):
        project.header()
