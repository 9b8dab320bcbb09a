"""Read and write project files (.kpf).

A project file is a zip container (records signed "PK" or "KR") whose entry
"header.xml" holds the XML document, possibly enciphered, next to entries of
binary data that the document refers to by blob values "offset size entry".
This module reads them with the Quenzil library itself: the deciphering, the
4096-byte streaming, the CRC checks and the errors are the library's.

    import quenzil

    with quenzil.open("house.kpf") as project:
        print(project.encryption_level, [e.name for e in project.entries])
        for event, element in project.iterparse():
            if element.tag == "Drawing":
                svg = project.read_blob(element.text)

Paths are str, bytes or os.PathLike. Every failure is a quenzil.Error (see
its subclasses); damaged data are never returned as good. Long work runs
without the interpreter lock, so threads reading different files run in
parallel.
"""

from __future__ import annotations

import builtins
import codecs
import os
from typing import Iterator, NamedTuple, Optional, Tuple, Union

from . import _quenzil
from ._errors import (BlobError, ConvertError, DamagedEntryError, DecryptError, EntryNotFoundError, Error,
                      InvalidArgumentError, NotAProjectError, OpenError, ParseError, WriteError)
from ._files import open_stream
from ._quenzil import Element, Tree, TreeElement

__all__ = [
    "BlobError", "BlobRef", "CheckResult", "ConvertError", "DamagedEntryError", "DecryptError", "Element",
    "EntryInfo", "EntryNotFoundError", "Error", "InvalidArgumentError", "NotAProjectError", "OpenError",
    "ParseError", "Project", "Tree", "TreeElement", "Version", "WriteError", "Writer", "convert_to_unicode",
    "file_version", "open", "parse_blob_value", "test",
]

# Shown and pickled as members of this package.
for _public in (BlobError, ConvertError, DamagedEntryError, DecryptError, EntryNotFoundError, Error,
                InvalidArgumentError, NotAProjectError, OpenError, ParseError, WriteError, Tree, TreeElement):
    _public.__module__ = __name__
del _public

PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class Version(NamedTuple):
    """The four numbers of a project file's "Version" element."""
    major: int
    minor: int
    fixed: int
    build: int


class EntryInfo(NamedTuple):
    """One entry of the container, as its records describe it."""
    name: str
    size: int
    compressed_size: int
    method: int  # 0 stored, 8 deflated
    crc: int  # CRC-32 of the uncompressed bytes
    central_signature: str  # "PK" or "KR": the entry's central directory header
    local_signature: str  # the same for its local header


class BlobRef(NamedTuple):
    """A blob value: size bytes at offset of an entry. str() gives its text."""
    offset: int
    size: int
    entry: str

    def __str__(self) -> str:
        return f"{self.offset} {self.size} {self.entry}"


class CheckResult(NamedTuple):
    """What Project.test() found: ok, or the first problem and the entry it concerns."""
    ok: bool
    problem: str
    entry: str


def file_version(path: PathType) -> Version:
    """The version a project file stores, as the installer's FileVersion reads it.

    A number the document lacks is 0. Raises Error (OpenError, ParseError, ...).
    """
    return Version(*_quenzil.file_version(path))


def convert_to_unicode(source: PathType, target: PathType, codepage: Optional[int] = None) -> None:
    """Converts an ANSI text file into a UTF-16 little-endian text file.

    The text is read in codepage (by default the process's ANSI code page,
    UTF-8 on POSIX); the output starts with FF FE and has CR LF line ends.
    An existing target is replaced only once the conversion has succeeded.
    Raises ConvertError naming the step that failed and the path, or
    ValueError for a code page Python does not know or a path it cannot spell.
    """
    codec = None
    if codepage is not None:
        codec = "utf-8" if codepage == 65001 else f"cp{codepage}"
        try:
            codecs.lookup(codec)
        except LookupError:
            raise ValueError(f"code page {codepage} is not supported here") from None
        if codepage == 0:
            raise ValueError("code page 0 is not a code page")

    def encoded(path: PathType) -> bytes:
        # The library reads the paths in the code page it converts from.
        if codec is None:
            return os.fsencode(path)
        text = os.fsdecode(path)
        try:
            return text.encode(codec)
        except UnicodeEncodeError:
            raise ValueError(f"the path {text!r} cannot be written in code page {codepage}") from None

    failure = _quenzil.convert_to_unicode(encoded(source), encoded(target), codepage or 0)
    if failure is not None:
        caption, shown = failure
        path = shown.decode(codec or "utf-8", "replace")
        raise ConvertError(f"{caption}: {path}", "ConvertToUnicode", 0, "", path)


def parse_blob_value(text: str) -> Optional[BlobRef]:
    """The blob value "offset size entry" in text, read as the library reads one; None if it is none."""
    blob = _quenzil.parse_blob_value(text)
    return None if blob is None else BlobRef(*blob)


BlobValue = Union[str, BlobRef]


class Project:
    """A project file opened for reading (quenzil.open).

    The entries and the encryption level are read when it is opened; every
    read opens the file anew, so no file stays open and one Project may be
    used from several threads at once.
    """

    def __init__(self, path: PathType) -> None:
        self.path = path
        self._handle = _quenzil._Project(path)

    def __enter__(self) -> "Project":
        return self

    def __exit__(self, *exc_info) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"level {self._handle.encryption_level}"
        return f"<quenzil.Project {os.fspath(self.path)!r} {state}>"

    def close(self) -> None:
        """Lets go of the file; further calls raise ValueError."""
        self._handle.close()

    @property
    def closed(self) -> bool:
        return self._handle.closed

    @property
    def encryption_level(self) -> int:
        """0 plain, 1 enciphered with the file's key, 2 enciphered with the fixed key."""
        return self._handle.encryption_level

    @property
    def entries(self) -> list[EntryInfo]:
        """The container's entries, in directory order."""
        return [EntryInfo(*entry) for entry in self._handle.entries()]

    def namelist(self) -> list[str]:
        """The entry names, in directory order."""
        return [entry[0] for entry in self._handle.entries()]

    def getinfo(self, name: str) -> EntryInfo:
        """The entry called name (ASCII case ignored if no exact match); EntryNotFoundError if none."""
        entry = self._handle.find_entry(name)
        if entry is None:
            raise EntryNotFoundError(f"no entry {name!r}", "MZipArchiveError::MFileNotFound", 0, name,
                                     os.fsdecode(self.path))
        return EntryInfo(*entry)

    def read(self, name: str) -> bytes:
        """An entry's bytes as stored (inflated, not deciphered), checked against its CRC-32."""
        return self._handle.read(name)

    def open(self, name: str):
        """An entry as a binary file object, checked as it is read to its end."""
        return open_stream(self._handle.open_entry(name), name)

    def header(self) -> bytes:
        """The document "header.xml", deciphered."""
        return self._handle.header()

    def iterparse(self, events: Tuple[str, ...] = ("end",)) -> Iterator[Tuple[str, Element]]:
        """Streams the document as (event, element) pairs, like ElementTree.iterparse.

        events holds "start" and/or "end". The same Element is handed out for
        an element's start and end; its text is known at its end. Elements
        keep no children, so memory stays flat however large the document.
        A malformed document raises ParseError, with line and column.
        """
        wanted = set(events)
        unknown = wanted - {"start", "end"}
        if unknown:
            raise ValueError(f"unknown event {sorted(unknown)[0]!r}")
        reader = _quenzil._EventReader(self._handle, "start" in wanted, "end" in wanted)
        while True:
            batch = reader.next_batch()
            if batch is None:
                return
            yield from batch

    def tree(self) -> Tree:
        """The whole document in memory, with its objects registered under their ids."""
        return _quenzil._tree(self._handle)

    def read_blob(self, value: BlobValue) -> bytes:
        """The bytes a blob value names ("offset size entry" or a BlobRef), checked.

        BlobError when the value is malformed or lies outside its entry.
        """
        return self._handle.read_blob(value)

    def open_blob(self, value: BlobValue):
        """The bytes a blob value names, as a binary file object."""
        blob = value if isinstance(value, BlobRef) else parse_blob_value(value)
        name = blob.entry if blob is not None else str(value)
        return open_stream(self._handle.open_blob(value), name)

    def test(self) -> CheckResult:
        """Checks the file for damage as `quenzil test` does.

        Every entry is read to its end against its CRC-32, the document is
        parsed to its end and every blob value naming an entry must lie inside
        it. Damage is reported in the result, not raised.
        """
        return CheckResult(*self._handle.check())


def open(path: PathType) -> Project:
    """Opens a project file for reading; use it as a context manager.

    Raises OpenError (missing, unreadable, not a zip container),
    NotAProjectError (no "header.xml"), DecryptError (an unknown encryption
    level) or DamagedEntryError (a damaged directory).
    """
    return Project(path)


def test(path: PathType) -> CheckResult:
    """Checks a project file as `quenzil test` does; a file that does not even open is reported too."""
    try:
        project = Project(path)
    except Error as error:
        return CheckResult(False, str(error), error.entry)
    with project:
        return project.test()


class Writer:
    """Writes a project file, as `quenzil pack` does.

        with quenzil.Writer("out.kpf", level=1, key=0x5EED1234) as writer:
            logo = writer.add_blob("logo", png_bytes)
            writer.write_document(f"<kor:ProjectFile><Logo>{logo}</Logo></kor:ProjectFile>")

    Blobs come first, then the document (in one piece or several). The file
    appears only when the writer is closed without an error: it is written
    beside the target and renamed over it then; an error inside the with
    block, or abort(), leaves an existing file as it was.
    """

    def __init__(self, path: PathType, level: int = 0, key: int = 0, kr: bool = False) -> None:
        """level: 0 plain, 1 enciphered with key (32 bits), 2 with the fixed key;
        kr: write every zip record with the alternative "KR" signature."""
        self._handle = _quenzil._Writer(path, level, key, kr)

    def __enter__(self) -> "Writer":
        return self

    def __exit__(self, exc_type, exc, traceback) -> None:
        if exc_type is None:
            self.close()
        else:
            self.abort()

    def add_blob(self, name: str, data: Union[bytes, bytearray, memoryview, "os.PathLike"]) -> BlobRef:
        """Stores data (bytes, or the contents of the file at an os.PathLike) as the deflated
        entry name; returns the blob value that refers to it."""
        if isinstance(data, os.PathLike):
            with builtins.open(data, "rb") as source:
                data = source.read()
        return BlobRef(*self._handle.add_blob(name, data))

    def write_document(self, data: Union[str, bytes, bytearray, memoryview, "os.PathLike"]) -> None:
        """Appends to the document: bytes, str (written as UTF-8), or the contents of the file at
        an os.PathLike."""
        if isinstance(data, os.PathLike):
            with builtins.open(data, "rb") as source:
                while piece := source.read(1 << 20):
                    self._handle.write_document(piece)
            return
        if isinstance(data, str):
            data = data.encode("utf-8")
        self._handle.write_document(data)

    def close(self) -> None:
        """Finishes the container and puts the file in place."""
        if not self._handle.closed:
            self._handle.finish()

    def abort(self) -> None:
        """Drops what was written; an existing file stays as it was."""
        self._handle.abort()
