#!/usr/bin/env python3
"""Checks that every function an installed header declares without defining
it is exported by the shared library, so a consumer that calls it links.

    exported_declarations.py INCLUDE-DIR LIBRARY

Reads the headers as text (they follow one style: one declaration per
statement, QZ_API on exported classes and functions), lists the functions
declared at namespace scope and the members of classes declared without a
body, and looks each up by qualified name in `nm -DC` of LIBRARY. Exits 1
and names every declaration that does not link."""
import os
import re
import subprocess
import sys

KEYWORDS = {"if", "while", "for", "switch", "return", "sizeof", "static_assert", "decltype", "alignof",
            "operator", "defined"}


def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^\s*#[^\n]*(\\\n[^\n]*)*", " ", text, flags=re.M)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\])*'", "''", text)
    return text


def declarations(text):
    """(qualified name, statement) of each function declared without a body."""
    scopes = []  # (kind, name): kind "ns", "class" or "block"
    found = []
    statement = ""
    for char in strip(text):
        if char not in "{};":
            statement += char
            continue
        head = " ".join(statement.split())
        statement = ""
        if char == "{":
            ns = re.match(r"^(inline\s+)?namespace\s*([\w:]*)$", head)
            cls = re.match(r"^(template\s*<.*>\s*)?(class|struct|union)\s+(QZ_API\s+)?(\w+)", head)
            if ns:
                scopes.append(("ns", ns.group(2)))
            elif cls and "(" not in head.split(":")[0]:
                scopes.append(("class", cls.group(4), bool(cls.group(3))))
            else:
                scopes.append(("block", ""))
            continue
        if char == "}":
            if scopes:
                scopes.pop()
            continue
        # char == ";": a statement that ends without a body.
        if any(kind == "block" for kind, *_ in scopes):
            continue
        if re.match(r"^(using|typedef|friend|template|enum|class|struct|extern\s+\"\")\b", head):
            continue
        if re.search(r"=\s*(0|default|delete)$", head):
            continue
        call = re.search(r"(~?\w+)\s*\((.*)\)\s*(const)?\s*(noexcept)?\s*(override)?\s*$", head)
        if not call or call.group(1) in KEYWORDS:
            continue
        before = head[: call.start(1)]
        if "=" in before or "(" in before:
            continue  # an initialised variable, not a declaration
        names = [s[1] for s in scopes if s[0] in ("ns", "class") and s[1]]
        found.append(("::".join(names + [call.group(1)]), head))
    return found


def main():
    include, library = sys.argv[1], sys.argv[2]
    exported = subprocess.run(["nm", "-DC", "--defined-only", library], check=True, capture_output=True,
                              text=True).stdout
    names = set()
    for line in exported.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            names.add(re.sub(r"\[abi:\w+\]", "", parts[2]).split("(")[0])
    missing = []
    for root, _, files in os.walk(include):
        for file in sorted(files):
            if not file.endswith(".h"):
                continue
            path = os.path.join(root, file)
            with open(path, encoding="utf-8") as handle:
                for name, statement in declarations(handle.read()):
                    if name not in names:
                        missing.append(f"{os.path.relpath(path, include)}: {name}  [{statement}]")
    for line in missing:
        print("declared but not exported: " + line, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
