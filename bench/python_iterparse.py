#!/usr/bin/env python3
"""Iterates every start and end event of a project file's document and prints
how many there were. --module quenzil uses quenzil.iterparse; --module etree is
what a user would otherwise write: zipfile plus xml.etree.ElementTree.iterparse
over a plain (level-0) "header.xml", clearing each element at its end as the
usual memory-saving loop does."""

import argparse
import io
import zipfile


class DeclaredPrefix(io.RawIOBase):
    """ElementTree resolves namespace prefixes and the documents declare none:
    the first read gets a declaration of "kor" inserted into the root tag."""

    def __init__(self, raw):
        self._raw = raw
        self._first = True

    def readable(self):
        return True

    def readinto(self, buffer):
        data = self._raw.read(len(buffer) - 64 if self._first else len(buffer))
        if self._first:
            self._first = False
            data = data.replace(b"<kor:ProjectFile", b'<kor:ProjectFile xmlns:kor="urn:kor"', 1)
        buffer[: len(data)] = data
        return len(data)


def count_etree(path):
    import xml.etree.ElementTree as ET
    count = 0
    with zipfile.ZipFile(path) as archive, archive.open("header.xml") as header:
        for event, element in ET.iterparse(io.BufferedReader(DeclaredPrefix(header), 1 << 16),
                                           events=("start", "end")):
            count += 1
            if event == "end":
                element.clear()
    return count


def count_quenzil(path):
    import quenzil
    count = 0
    with quenzil.open(path) as project:
        for event, element in project.iterparse(events=("start", "end")):
            count += 1
    return count


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--module", choices=("quenzil", "etree"), required=True)
    parser.add_argument("path")
    args = parser.parse_args()
    print((count_quenzil if args.module == "quenzil" else count_etree)(args.path))
