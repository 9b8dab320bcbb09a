"""Damaged files: each gives its typed exception through every read and never reads as good."""

import zlib

import pytest

import quenzil
from conftest import SMALL_DOCUMENT, deflated, entry, zip_bytes

BLOB = b"0123456789" * 100


def cut_stream():
    # The deflate stream of "header.xml" breaks off halfway; the records agree with the cut.
    data = deflated(SMALL_DOCUMENT)
    return zip_bytes([("header.xml", data[: len(data) // 2], 8, zlib.crc32(SMALL_DOCUMENT),
                       len(SMALL_DOCUMENT))])


def wrong_crc(name):
    entries = [entry("blob", BLOB), entry("header.xml", SMALL_DOCUMENT)]
    return zip_bytes([(n, d, m, crc ^ 1 if n == name else crc, s) for n, d, m, crc, s in entries])


def malformed():
    return zip_bytes([entry("header.xml", b"<kor:ProjectFile>\n  <Part>\n</kor:ProjectFile>\n")])


# (case, file bytes, exception, entry named, the header's reads fail)
CASES = [
    ("cut stream", cut_stream(), quenzil.DamagedEntryError, "header.xml", True),
    ("header CRC", wrong_crc("header.xml"), quenzil.DamagedEntryError, "header.xml", True),
    ("blob CRC", wrong_crc("blob"), quenzil.DamagedEntryError, "blob", False),
    ("malformed", malformed(), quenzil.ParseError, "header.xml", False),
]


@pytest.mark.parametrize("case,data,error,entry_name,header_fails", CASES, ids=[c[0] for c in CASES])
def test_damage_is_raised_typed_and_never_read_as_good(tmp_path, case, data, error, entry_name, header_fails):
    path = tmp_path / "damaged.kpf"
    path.write_bytes(data)
    with quenzil.open(path) as project:
        result = project.test()
        assert not result.ok and result.problem
        assert result.entry == entry_name
        if error is quenzil.DamagedEntryError:
            with pytest.raises(error) as raised:
                project.read(entry_name)
            assert raised.value.entry == entry_name
            with pytest.raises(error), project.open(entry_name) as file:
                file.read()
        if header_fails:
            with pytest.raises(error):
                project.header()
        if entry_name == "header.xml":
            with pytest.raises(error) as raised:
                list(project.iterparse())
            assert raised.value.type and raised.value.code
            with pytest.raises(error):
                project.tree()
            with pytest.raises(error):
                quenzil.file_version(path)
        else:
            assert len(list(project.iterparse())) == 9


def test_malformed_document_is_located(tmp_path):
    path = tmp_path / "malformed.kpf"
    path.write_bytes(malformed())
    with quenzil.open(path) as project:
        with pytest.raises(quenzil.ParseError) as raised:
            list(project.iterparse(("start", "end")))
    error = raised.value
    assert (error.line, error.column) == (3, 3)
    assert error.type == "MSAXError::MParse" and error.code == 528
    assert error.entry == "header.xml"


# (case, file bytes or None for a missing file, exception, library type)
OPEN_CASES = [
    ("missing file", None, quenzil.OpenError, "MSAXError::MFileOpenRead"),
    ("not a zip", b"plain text, no container", quenzil.OpenError, "MSAXError::MFileOpenRead"),
    ("no header", zip_bytes([entry("blob", BLOB)]), quenzil.NotAProjectError, "MSAXError::MNotAKorProjectFile"),
    ("unknown level", zip_bytes([entry("blob_0000", b"\x07\x00\x00\x00"), entry("header.xml", SMALL_DOCUMENT)]),
     quenzil.DecryptError, "MSAXError::MDecryptUnknownLevel"),
]


@pytest.mark.parametrize("case,data,error,type_name", OPEN_CASES, ids=[c[0] for c in OPEN_CASES])
def test_files_that_do_not_open(tmp_path, case, data, error, type_name):
    path = tmp_path / "file.kpf"
    if data is not None:
        path.write_bytes(data)
    with pytest.raises(error) as raised:
        quenzil.open(path)
    assert raised.value.type == type_name
    result = quenzil.test(path)
    assert not result.ok and result.problem == str(raised.value)
