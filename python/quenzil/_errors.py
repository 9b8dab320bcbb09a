"""The exceptions of the quenzil package: one hierarchy under Error."""

from __future__ import annotations


class Error(Exception):
    """A failure reported by the library.

    Attributes:
        type: the library's type name, e.g. "MSAXError::MParse".
        code: its numeric code (525 for MSAXError::MFileOpenRead, ...); 0
            when the type has none.
        entry: the container entry concerned, or "" when none.
        file: the file concerned, or "" when none.
        line, column: where a malformed document was rejected (1-based); 0
            when they do not apply.
    """

    def __init__(self, message: str, type: str = "", code: int = 0, entry: str = "",
                 file: str = "", line: int = 0, column: int = 0) -> None:
        super().__init__(message)
        self.type = type
        self.code = code
        self.entry = entry
        self.file = file
        self.line = line
        self.column = column


class OpenError(Error):
    """The file cannot be opened: missing, unreadable or not a zip container."""


class NotAProjectError(Error):
    """A zip container that is no project file: no "header.xml", or a foreign root element."""


class ParseError(Error):
    """The document is not well-formed XML; line and column say where."""


class DamagedEntryError(Error):
    """An entry's data are damaged, cut short or fail the CRC check; entry names it."""


class EntryNotFoundError(Error, KeyError):
    """The container holds no entry of that name."""

    def __str__(self) -> str:  # KeyError would show the message quoted
        return Error.__str__(self)


class DecryptError(Error):
    """The document is enciphered in a way the library cannot read."""


class BlobError(Error):
    """A blob value is malformed or lies outside its entry."""


class WriteError(Error):
    """A file or entry cannot be written."""


class ConvertError(Error):
    """convert_to_unicode failed; the message names the step ("Can`t open ANSI file", ...) and the path."""


class InvalidArgumentError(Error, ValueError):
    """An argument the library refuses (a level, a blob name, a call out of order)."""


# Library type names to classes; a type not listed maps to Error.
_CLASSES = {
    "MSAXError::MFileOpenRead": OpenError,
    "MSAXError::MFileOpenWrite": WriteError,
    "MSAXError::MEncryptOpen": WriteError,
    "MSAXError::MNotAKorProjectFile": NotAProjectError,
    "MSAXError::MParse": ParseError,
    "MSAXError::MDeflate": DamagedEntryError,
    "MZipArchiveError::MDeflate": DamagedEntryError,
    "quenzil::DamagedDirectory": DamagedEntryError,
    "MZipArchiveError::MFileNotFound": EntryNotFoundError,
    "MZipArchiveError::MFileNotCreated": WriteError,
    "MZipArchiveError::MInflate": WriteError,
    "MSAXError::MDecrypt": DecryptError,
    "MSAXError::MDecryptUnknownLevel": DecryptError,
    "quenzil::BlobOutOfRange": BlobError,
    "quenzil::MalformedBlobValue": BlobError,
    "quenzil::InvalidArgument": InvalidArgumentError,
    "std::system_error": OpenError,
}


def from_library(type: str, code: int, message: str, entry: str, file: str, line: int,
                 column: int) -> Error:
    """The exception for an error of the library (called by the extension)."""
    cls = _CLASSES.get(type, Error)
    return cls(message, type, code, entry, file, line, column)
