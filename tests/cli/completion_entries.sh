#!/bin/bash
# The bash completion offers the entry names of the project file after
# "quenzil cat FILE", as the tool lists them.
#   completion_entries.sh TOOL-DIR COMPLETION PROJECT-FILE EXPECTED-NAMES...
set -eu
PATH="$1:$PATH"
# shellcheck source=/dev/null
source "$2"
file=$3
shift 3
COMP_WORDS=(quenzil cat "$file" "")
COMP_CWORD=3
_quenzil
if [ "${COMPREPLY[*]}" != "$*" ]; then
    echo "offered: [${COMPREPLY[*]}], expected: [$*]" >&2
    exit 1
fi
