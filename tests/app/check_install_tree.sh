#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the desktop application's files there:
# the program, the desktop entry and the metadata (validated by the desktop's own tools), and the
# icon the entry names at every menu size, each a PNG of its stated size, plus the scalable one;
# and the command ravelmark-list with its manual page and bash completion.
# Usage: check_install_tree.sh <build dir> <application id>
set -euo pipefail
build=$1
app_id=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/usr"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$root/bin/ravelmark" ] || fail "program not installed in bin/"
entry="$root/share/applications/$app_id.desktop"
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
[ -f "$entry" ] || fail "no desktop entry $entry"
[ -f "$metainfo" ] || fail "no metadata $metainfo"

desktop-file-validate "$entry"
appstreamcli validate --no-net "$metainfo"

# The entry as the menus read it.
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Name)" = Ravelmark ] || fail "Name is '$(value Name)'"
[ "$(value Exec)" = ravelmark ] || fail "Exec is '$(value Exec)'"
[ -n "$(value Comment)" ] || fail "no Comment"
case ";$(value Categories)" in *";Utility;"*) ;; *) fail "not in the Utility category" ;; esac
icon=$(value Icon)
[ "$icon" = "$app_id" ] || fail "Icon is '$icon'"

# The metadata launches this entry and describes the program with a screenshot.
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metadata does not launch $app_id.desktop"
grep -q "<description>" "$metainfo" || fail "metadata has no description"
grep -q "<screenshot" "$metainfo" || fail "metadata has no screenshot"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16 22 24 32 48 64 128 256; do
    file="$root/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$file" ] || fail "no ${size}x${size} icon"
    [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$file is no PNG"
    [ "$(png_size "$file")" = "${size}x${size}" ] || fail "$file is $(png_size "$file")"
done
svg="$root/share/icons/hicolor/scalable/apps/$icon.svg"
[ -f "$svg" ] || fail "no scalable icon"
grep -q "<svg" "$svg" || fail "$svg is no SVG"

# The command, its manual page as man reads it, its completion as bash loads it.
[ -x "$root/bin/ravelmark-list" ] || fail "ravelmark-list not installed in bin/"
manual="$root/share/man/man1/ravelmark-list.1.gz"
[ -f "$manual" ] || fail "no manual page $manual"
MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -q "ravelmark-list - list a folder" ||
    fail "the manual page does not read as one"
completion="$root/share/bash-completion/completions/ravelmark-list"
[ -f "$completion" ] || fail "no bash completion $completion"
bash -c 'source "$1" && complete -p ravelmark-list' sh "$completion" >/dev/null ||
    fail "the completion does not register ravelmark-list"

# Every file installed is one of the above: nothing of the tests or the benchmark goes along.
unexpected=$(cd "$stage" && find . -type f | grep -v -E \
    "^\./usr/(bin/ravelmark|bin/ravelmark-list|share/man/man1/ravelmark-list\.1\.gz|share/bash-completion/completions/ravelmark-list|share/applications/$app_id\.desktop|share/metainfo/$app_id\.metainfo\.xml|share/icons/hicolor/[^/]+/apps/$app_id\.(png|svg))$" || true)
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"
echo "install tree complete"
