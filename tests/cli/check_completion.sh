#!/usr/bin/env bash
# ravelmark-list's bash completion as bash runs it: every option that --help lists offered after
# "-", the forms after --format (spelled every way), file names after --output, folders for
# FOLDER, nothing after an option whose value is free text.
# Usage: check_completion.sh <completion file> <ravelmark-list>
set -uo pipefail
completion=$1
program=$2
fail=0
# shellcheck source=/dev/null
source "$completion"

# Completes the words of a command line whose last word is being typed; the words are split at
# "=" as readline splits them with the default COMP_WORDBREAKS.
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ravelmark_list 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() { # expected (sorted, one a line), then the words
    local expected=$1
    shift
    local got
    got=$(complete_line "$@")
    if [[ $got != "$(sort <<<"$expected")" ]]; then
        echo "FAIL: completing '$*': got [$(tr '\n' ' ' <<<"$got")]," \
             "expected [$(tr '\n' ' ' <<<"$expected")]"
        fail=1
    fi
}

# Every long option of --help is offered (with "=" for those that take a value).
long_options=$("$program" --help | sed -n -E 's/^ +(-[A-Za-z], )?(--[a-z-]+)(=[A-Z]+)?.*/\2\3/p' |
               sed -E 's/=[A-Z]+$/=/')
expect "$long_options" ravelmark-list --
expect "--format=
--filter=" ravelmark-list --f
expect "--version" ravelmark-list --v

forms="text
tree
markdown
html
csv
json"
expect "$forms" ravelmark-list -f ""
expect "$forms" ravelmark-list --format ""
expect "$forms" ravelmark-list --format =
expect "$forms" ravelmark-list --format = ""
expect "json" ravelmark-list --format = j
expect "tree
text" ravelmark-list -L 2 -f t
expect "" ravelmark-list --depth ""
expect "" ravelmark-list -P "*."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/folder one" "$work/folder two"
touch "$work/file.txt"
expect "$work/file.txt
$work/folder one
$work/folder two" ravelmark-list -o "$work/"
expect "$work/folder one
$work/folder two" ravelmark-list -a "$work/f"

# Installed, it is found by the name of the command.
[[ $(complete -p ravelmark-list) == "complete -F _ravelmark_list ravelmark-list" ]] ||
    { echo "FAIL: not registered for ravelmark-list"; fail=1; }
[[ $fail -eq 0 ]] && echo "completion complete"
exit $fail
