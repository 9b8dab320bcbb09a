#!/usr/bin/env python3
"""The manual page and the bash completion describe the tool as its own help
does: every command the overview lists and every option a command's help
names must appear in both, and the options the documents give a command must
be options its help names.

    docs_match_help.py TOOL MAN-PAGE COMPLETION"""
import re
import subprocess
import sys


def run(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def main():
    tool, man_path, completion_path = sys.argv[1:4]
    man = open(man_path, encoding="utf-8").read().replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
    completion = open(completion_path, encoding="utf-8").read()
    overview = run(tool, "--help")
    section = overview.split("Commands:", 1)[1].split("\n\n", 1)[0]
    commands = [line.split()[0] for line in section.splitlines() if line.strip()]
    problems = []
    if not commands:
        problems.append("no commands found in 'quenzil --help'")
    for command in commands:
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-z])\b", run(tool, command, "--help")))
        options -= {"--help", "-h"}
        # The man page: a paragraph that starts with the command.
        entry = re.search(r"^\.BI? \"?" + re.escape(command) + r"\b(.*?)(?=^\.TP|^\.SH)", man, re.M | re.S)
        if not entry:
            problems.append(f"quenzil.1 does not describe '{command}'")
        case = re.search(r"^\s*" + re.escape(command) + r"\) options=\"([^\"]*)\"", completion, re.M)
        if not case:
            problems.append(f"the completion has no options line for '{command}'")
        if not re.search(r"commands=\"[^\"]*\b" + re.escape(command) + r"\b", completion):
            problems.append(f"the completion does not offer '{command}'")
        man_options = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-z])\b", entry.group(0))) if entry else set()
        completion_options = set(case.group(1).split()) if case else set()
        for option in sorted(options - man_options):
            problems.append(f"quenzil.1 does not give '{command} {option}'")
        for option in sorted(options - completion_options):
            problems.append(f"the completion does not offer '{command} {option}'")
        for option in sorted((man_options | completion_options) - options):
            problems.append(f"'{command} {option}' is documented but not in 'quenzil {command} --help'")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
