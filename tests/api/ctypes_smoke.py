#!/usr/bin/env python3
"""The C interface from Python's ctypes: a missing file gives an error code
and a message, and the process goes on.

  ctypes_smoke.py LIBRARY SAMPLE"""

import ctypes
import sys


class Version(ctypes.Structure):
    _fields_ = [("major", ctypes.c_int32), ("minor", ctypes.c_int32),
                ("fixed", ctypes.c_int32), ("build", ctypes.c_int32)]


def main():
    library = ctypes.CDLL(sys.argv[1])
    library.qz_error_new.restype = ctypes.c_void_p
    library.qz_error_message.restype = ctypes.c_char_p
    library.qz_error_message.argtypes = [ctypes.c_void_p]
    library.qz_error_type.restype = ctypes.c_char_p
    library.qz_error_type.argtypes = [ctypes.c_void_p]
    library.qz_error_free.argtypes = [ctypes.c_void_p]
    library.qz_file_version.argtypes = [ctypes.c_char_p, ctypes.POINTER(Version), ctypes.c_void_p]
    library.qz_open.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p]
    library.qz_close.argtypes = [ctypes.c_void_p]
    library.qz_entry_count.argtypes = [ctypes.c_void_p]
    library.qz_entry_count.restype = ctypes.c_size_t

    error = library.qz_error_new()
    version = Version()
    code = library.qz_file_version("missing-ä.kpf".encode(), ctypes.byref(version), error)
    assert code == 525, code
    assert library.qz_error_type(error) == b"MSAXError::MFileOpenRead", library.qz_error_type(error)
    assert "missing-ä.kpf" in library.qz_error_message(error).decode(), library.qz_error_message(error)

    project = ctypes.c_void_p()
    assert library.qz_open(b"missing.kpf", ctypes.byref(project), error) == 525
    assert not project.value

    assert library.qz_file_version(sys.argv[2].encode(), ctypes.byref(version), error) == 0
    assert (version.major, version.minor, version.fixed, version.build) == (3, 1, 0, 27)
    assert library.qz_open(sys.argv[2].encode(), ctypes.byref(project), error) == 0
    assert library.qz_entry_count(project) == 4
    library.qz_close(project)
    library.qz_error_free(error)
    print("ctypes_smoke: a missing file gives error 525, the process goes on")


if __name__ == "__main__":
    main()
