#!/usr/bin/env python3
"""Every --json output of every command, on sound, damaged and missing files,
is one JSON document of the shape docs/json.md describes: an array of file
objects for a command that takes several files, else one file object; each
file object has "file", "status" and "error", and a failure's "error" has
"type", "code", "message" and "entry".

    json_outputs.py TOOL SAMPLE-DIR SCRATCH-DIR"""
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

STATUSES = {"OK", "missing", "unreadable", "unsupported", "notProjectFile", "damaged"}


# (command, file name) -> the status that command gives where it differs.
overrides = {}


def make_files(samples, scratch):
    """name -> (path, expected status or None for any failure)."""
    os.makedirs(scratch, exist_ok=True)
    files = {}
    for sample in ("plain.kpf", "level1.kpf", "level2.kpf", "alt-signatures.kpf"):
        files[sample] = (os.path.join(samples, sample), "OK")
    files["missing"] = (os.path.join(scratch, "no-such.kpf"), "missing")
    folder = os.path.join(scratch, "a-folder.kpf")
    os.makedirs(folder, exist_ok=True)
    files["folder"] = (folder, "unreadable")

    text = os.path.join(scratch, "text.kpf")
    with open(text, "w") as out:
        out.write("<kor:ProjectFile/>\n")
    files["text"] = (text, "notProjectFile")

    no_header = os.path.join(scratch, "no-header.kpf")
    with zipfile.ZipFile(no_header, "w") as z:
        z.writestr("other.xml", "<x/>")
    files["no header"] = (no_header, "notProjectFile")

    malformed = os.path.join(scratch, "malformed.kpf")
    with zipfile.ZipFile(malformed, "w") as z:
        z.writestr("header.xml", "<kor:ProjectFile>\n<a>\n</kor:ProjectFile>\n")
    files["malformed"] = (malformed, "damaged")

    # A wrong CRC-32 in the directory: the document reads, but not as recorded.
    wrong_crc = os.path.join(scratch, "wrong-crc.kpf")
    with zipfile.ZipFile(wrong_crc, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("header.xml", "<kor:ProjectFile><Version><Major>1</Major></Version></kor:ProjectFile>")
    data = bytearray(open(wrong_crc, "rb").read())
    central = data.rfind(b"PK\x01\x02")
    data[central + 16] ^= 0xFF
    local = data.find(b"PK\x03\x04")
    data[local + 14] ^= 0xFF
    open(wrong_crc, "wb").write(bytes(data))
    files["wrong crc"] = (wrong_crc, "damaged")

    # The second directory header has lost its signature: info still lists the first entry.
    broken = os.path.join(scratch, "broken-directory.kpf")
    with zipfile.ZipFile(broken, "w") as z:
        z.writestr("header.xml", "<kor:ProjectFile/>")
        z.writestr("notes", "n")
    data = bytearray(open(broken, "rb").read())
    second = data.find(b"PK\x01\x02", data.find(b"PK\x01\x02") + 4)
    data[second + 3] = 0x09
    open(broken, "wb").write(bytes(data))
    files["broken directory"] = (broken, "damaged")
    # version reads only what FileVersion reads: the document, which is whole.
    overrides[("version", "broken directory")] = "OK"

    cut = os.path.join(scratch, "cut.kpf")
    whole = open(os.path.join(samples, "plain.kpf"), "rb").read()
    open(cut, "wb").write(whole[: len(whole) * 2 // 3])
    files["cut"] = (cut, None)
    return files


def json_commands(tool):
    """(command, takes several files) for every command whose help offers --json."""
    overview = subprocess.run([tool, "--help"], check=True, capture_output=True, text=True).stdout
    section = overview.split("Commands:", 1)[1].split("\n\n", 1)[0]
    commands = []
    for line in section.splitlines():
        if "--json" not in line:
            continue
        words = line.split()
        commands.append((words[0], words[1] == "FILE..."))
    return commands


def check_file_object(obj, where, problems):
    for key in ("file", "status", "error"):
        if key not in obj:
            problems.append(f"{where}: no \"{key}\" in {obj}")
            return
    if obj["status"] not in STATUSES:
        problems.append(f"{where}: unknown status {obj['status']!r}")
    error = obj["error"]
    if obj["status"] == "OK":
        if error is not None:
            problems.append(f"{where}: status OK with an error")
        return
    if not isinstance(error, dict) or set(error) != {"type", "code", "message", "entry"}:
        problems.append(f"{where}: error is not {{type, code, message, entry}}: {error!r}")
        return
    if not isinstance(error["type"], str) or not error["type"] or not error["message"]:
        problems.append(f"{where}: error without type or message: {error!r}")
    if error["code"] is not None and not isinstance(error["code"], int):
        problems.append(f"{where}: code is neither a number nor null: {error!r}")
    if error["entry"] is not None and not isinstance(error["entry"], str):
        problems.append(f"{where}: entry is neither a string nor null: {error!r}")


def main():
    tool, samples, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    files = make_files(samples, scratch)
    commands = json_commands(tool)
    problems = []
    if len(commands) < 4:
        problems.append(f"only {len(commands)} commands offer --json: {commands}")
    for command, several in commands:
        runs = [[name] for name in files]
        if several:
            runs.append(list(files))  # all at once: one array, one object each, in order
        for names in runs:
            where = f"{command} --json {' '.join(names)}"
            paths = [files[name][0] for name in names]
            run = subprocess.run([tool, command, "--json", *paths], capture_output=True)
            try:
                document = json.loads(run.stdout.decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError) as e:
                problems.append(f"{where}: not one JSON document ({e}): {run.stdout[:200]!r}")
                continue
            objects = document if several else [document]
            if not isinstance(document, list if several else dict):
                problems.append(f"{where}: a {type(document).__name__} where a "
                                f"{'list' if several else 'dict'} belongs")
                continue
            if len(objects) != len(names):
                problems.append(f"{where}: {len(objects)} objects for {len(names)} files")
                continue
            failed = False
            for name, path, obj in zip(names, paths, objects):
                check_file_object(obj, f"{where} [{name}]", problems)
                expected = overrides.get((command, name), files[name][1])
                status = obj.get("status")
                if obj.get("file") != path:
                    problems.append(f"{where}: object for {path!r} names {obj.get('file')!r}")
                if expected is None:
                    if status == "OK":
                        problems.append(f"{where} [{name}]: a damaged file reported OK")
                elif status != expected:
                    problems.append(f"{where} [{name}]: status {status!r}, expected {expected!r}")
                failed = failed or status != "OK"
            if command == "info" and names == ["broken directory"] and \
                    [e.get("name") for e in document.get("entries", [])] != ["header.xml"]:
                problems.append(f"{where}: the entries before the break are not listed")
            if run.returncode != (1 if failed else 0):
                problems.append(f"{where}: exit status {run.returncode}")
            if re.search(rb"[\x00-\x08\x0b\x0c\x0e-\x1f]", run.stdout):
                problems.append(f"{where}: raw control characters in the output")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
