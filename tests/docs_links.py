#!/usr/bin/env python3
"""Every relative link in the project's documents points to a file or folder
that exists, and every command the README tells a newcomer to run is there.

    docs_links.py SOURCE-DIR"""
import os
import re
import sys


def main():
    root = sys.argv[1]
    documents = ["README.md", "CONTRIBUTING.md", "bench/README.md"]
    documents += [os.path.join("docs", name) for name in sorted(os.listdir(os.path.join(root, "docs")))
                  if name.endswith(".md")]
    problems = []
    for document in documents:
        text = open(os.path.join(root, document), encoding="utf-8").read()
        for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            path = os.path.normpath(os.path.join(root, os.path.dirname(document), target))
            if not os.path.exists(path):
                problems.append(f"{document}: link to {target}, which does not exist")
    readme = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    for script in re.findall(r"^(scripts/[\w-]+)", readme, re.M):
        if not os.access(os.path.join(root, script), os.X_OK):
            problems.append(f"README.md: {script} is not an executable script")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
