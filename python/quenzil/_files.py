"""File objects over the library's checked entry streams."""

from __future__ import annotations

import io


class EntryFile(io.RawIOBase):
    """An entry (or a blob window of one) read as a binary file.

    The data are inflated as they are read and checked when the last byte is
    delivered: a damaged entry raises DamagedEntryError (or BlobError) instead
    of reading as a good one.
    """

    def __init__(self, stream, name: str) -> None:
        super().__init__()
        self._stream = stream
        self.name = name

    def readable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:
        if self.closed:
            raise ValueError("I/O operation on a closed file")
        with memoryview(buffer) as view:
            return self._stream.readinto(view.cast("B"))

    def readall(self) -> bytes:
        if self.closed:
            raise ValueError("I/O operation on a closed file")
        return self._stream.readall()

    def close(self) -> None:
        if not self.closed:
            self._stream.close()
        super().close()


def open_stream(stream, name: str) -> io.BufferedReader:
    """A buffered binary file over a library stream."""
    return io.BufferedReader(EntryFile(stream, name), buffer_size=64 * 1024)
