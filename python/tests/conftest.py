"""Shared fixtures: the bundled samples, and project files made for a test."""

import os
import pathlib
import struct
import zlib

import pytest

SAMPLES = pathlib.Path(os.environ.get("QUENZIL_SAMPLES", "../../build/samples"))
SAMPLE_SOURCES = pathlib.Path(__file__).resolve().parents[2] / "samples" / "src"
TOOL = os.environ.get("QUENZIL_TOOL", "quenzil")


@pytest.fixture
def samples() -> pathlib.Path:
    return SAMPLES


def zip_bytes(entries, signature=b"PK"):
    """A zip container built by hand, so a test can damage any field.

    entries: (name, stored_bytes, method, crc, size) tuples, stored_bytes as
    they go into the file (already deflated for method 8).
    """
    out = bytearray()
    central = bytearray()
    for name, data, method, crc, size in entries:
        name = name.encode()
        offset = len(out)
        out += signature + b"\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, method, 0, 0x21, crc, len(data), size,
                                                       len(name), 0) + name + data
        central += signature + b"\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, method, 0, 0x21, crc,
                                                           len(data), size, len(name), 0, 0, 0, 0, 0,
                                                           offset) + name
    end = signature + b"\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central),
                                                  len(out), 0)
    return bytes(out + central + end)


def deflated(data: bytes) -> bytes:
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def entry(name: str, data: bytes):
    """A sound deflated entry for zip_bytes."""
    return (name, deflated(data), 8, zlib.crc32(data), len(data))


SMALL_DOCUMENT = (b'<?xml version="1.0" encoding="UTF-8"?>\n<kor:ProjectFile>\n'
                  b'  <Version><Major>2</Major><Minor>5</Minor><Fixed>1</Fixed><Build>9</Build></Version>\n'
                  b'  <Part kind="floor"><id>4</id><Name>Floor</Name></Part>\n'
                  b'</kor:ProjectFile>\n')
