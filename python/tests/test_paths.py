"""Paths as str, bytes and os.PathLike, non-ASCII names, and convert_to_unicode."""

import os
import pathlib
import shutil

import pytest

import quenzil


class FsPath:
    """A PathLike that is not a pathlib path."""

    def __init__(self, path):
        self._path = path

    def __fspath__(self):
        return self._path


@pytest.fixture
def unicode_copy(samples, tmp_path):
    folder = tmp_path / "Projekte ärger – 项目"
    folder.mkdir()
    path = folder / "Schuppen ü 😀.kpf"
    shutil.copy(samples / "level2.kpf", path)
    return path


@pytest.mark.parametrize("form", [str, os.fsencode, pathlib.Path, FsPath, lambda p: FsPath(os.fsencode(p))])
def test_every_path_form_reaches_the_file(unicode_copy, form):
    path = form(str(unicode_copy))
    assert quenzil.file_version(path) == (3, 1, 0, 27)
    with quenzil.open(path) as project:
        assert project.encryption_level == 2
    assert quenzil.test(path).ok


def test_other_objects_are_no_paths():
    with pytest.raises(TypeError):
        quenzil.open(42)


def test_non_utf8_byte_paths_are_refused_cleanly(tmp_path):
    # The library keeps paths as UTF-16: bytes that are not UTF-8 cannot name a file for it.
    with pytest.raises(quenzil.OpenError):
        quenzil.open(os.fsencode(str(tmp_path)) + b"/\xff.kpf")


@pytest.mark.parametrize("codepage,data,text", [
    (None, "Grüße\r\nzwei".encode(), "Grüße\r\nzwei"),
    (1252, b"Gr\xfc\xdfe\nzwei", "Grüße\r\nzwei"),
    (65001, b"", ""),
])
def test_convert_to_unicode(tmp_path, codepage, data, text):
    source = tmp_path / "ansi ä.txt"
    source.write_bytes(data)
    target = tmp_path / "unicode ä.txt"
    quenzil.convert_to_unicode(source, target, codepage=codepage)
    assert target.read_bytes() == b"\xff\xfe" + text.encode("utf-16-le")


def test_convert_to_unicode_failures(tmp_path):
    target = tmp_path / "out.txt"
    with pytest.raises(quenzil.ConvertError) as raised:
        quenzil.convert_to_unicode(tmp_path / "missing.txt", target)
    assert "Can`t open ANSI file" in str(raised.value)
    assert raised.value.file == str(tmp_path / "missing.txt")
    assert not target.exists()
    (tmp_path / "in.txt").write_bytes(b"x")
    with pytest.raises(quenzil.ConvertError, match="Can`t create Unicode file"):
        quenzil.convert_to_unicode(tmp_path / "in.txt", tmp_path / "no" / "out.txt")
    with pytest.raises(ValueError):
        quenzil.convert_to_unicode(tmp_path / "in.txt", target, codepage=424242)
    with pytest.raises(ValueError):
        quenzil.convert_to_unicode(tmp_path / "in.txt", tmp_path / "项目.txt", codepage=1252)
