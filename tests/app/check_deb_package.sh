#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary directory and checks what dpkg will see:
# the control fields with the declared dependencies, and the files under /usr.
# Usage: check_deb_package.sh <build dir> <application id>
set -euo pipefail
build=$1
app_id=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
shopt -s nullglob
debs=("$out"/ravelmark_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found ${#debs[@]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ravelmark ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# The packages named, one a line, without their versions.
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *//; s/[ (].*$//')
# The libraries the program links, found by dpkg-shlibdeps, what it starts or installs into, and
# the face its windows are laid out for.
for package in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libicu72 libstdc++6 libc6 \
               xdg-utils hicolor-icon-theme fonts-liberation2; do
    grep -q -x -F "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/ravelmark ./usr/bin/ravelmark-list \
            ./usr/share/man/man1/ravelmark-list.1.gz \
            ./usr/share/bash-completion/completions/ravelmark-list \
            "./usr/share/applications/$app_id.desktop" \
            "./usr/share/metainfo/$app_id.metainfo.xml" \
            "./usr/share/icons/hicolor/48x48/apps/$app_id.png" \
            "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
    grep -q -x -F "$path" <<<"$contents" || fail "package lacks $path"
done
# The programs in the package are stripped of their debugging sections.
unpacked="$out/unpacked"
dpkg-deb -x "$deb" "$unpacked"
for program in ravelmark ravelmark-list; do
    if readelf -S "$unpacked/usr/bin/$program" | grep -q '\.debug_info'; then
        fail "the packaged $program keeps its debugging sections"
    fi
done
# The command runs from the package, and links no Qt library.
"$unpacked/usr/bin/ravelmark-list" --version | grep -q '^ravelmark-list ' ||
    fail "the packaged ravelmark-list does not run"
if ldd "$unpacked/usr/bin/ravelmark-list" | grep -qi libqt; then
    fail "the packaged ravelmark-list links Qt"
fi
echo "package $(basename "$deb") complete"
