#!/usr/bin/env bash
# Installs the build into a DESTDIR and checks what lands there, that man
# renders both pages, and that the Debian package depends on the libraries the
# programs link. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d /tmp/velk-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null
got=$(cd "$tmp/root" && find . -type f | sed 's|^\./||' | sort)
for want in usr/bin/velkdoor usr/bin/velkdocs \
    usr/share/man/man1/velkdoor.1.gz usr/share/man/man1/velkdocs.1.gz \
    usr/share/doc/velkdoor/README.md usr/share/doc/velkdoor/LINES.md; do
  grep -qx "$want" <<<"$got" || fail "$want not installed; installed: $got"
done
# Nothing lands outside the prefix.
outside=$(grep -v '^usr/' <<<"$got" || true)
[ -z "$outside" ] || fail "installed outside /usr: $outside"
[ -x "$tmp/root/usr/bin/velkdoor" ] || fail "velkdoor is not executable"
# The hosts' install files, the scripts still executable.
for want in synchronet/install-xtrn.ini enigma/velkdoor.hjson magicka/doors.ini magicka/velkdoor.sh; do
  [ -f "$tmp/root/usr/share/velkdoor/hosts/$want" ] || fail "hosts/$want not installed"
done
[ -x "$tmp/root/usr/share/velkdoor/hosts/magicka/velkdoor.sh" ] || fail "the Magicka script is not executable"

for page in velkdoor velkdocs; do
  text=$(MANWIDTH=80 man -l "$tmp/root/usr/share/man/man1/$page.1.gz" 2>&1) || fail "man -l $page: $text"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || fail "$page(1) has no $section section"
  done
  grep -q "^ *$page - " <<<"$text" || fail "$page(1) does not name itself"
  grep -q '@VERSION@' <<<"$text" && fail "$page(1) still holds @VERSION@"
  # scdoc underlines only whole words: an underscore glued to bold text is
  # printed as it stands.
  roff=$(zcat "$tmp/root/usr/share/man/man1/$page.1.gz")
  bad=$(grep -n '\\fR_\|_\\fB' <<<"$roff" || true)
  [ -z "$bad" ] || fail "$page(1) shows markup underscores: $bad"
done
grep -q 'VELK_LOG' <(man -l "$tmp/root/usr/share/man/man1/velkdoor.1.gz" 2>/dev/null) \
  || fail "velkdoor(1) does not describe VELK_LOG"

# The Debian package, made in a directory of its own.
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
# What the program still uses at run time: the C library, and the package of
# each shared library it links; linked statically, the terminfo entries.
needed=$(readelf -d "$build/velkdoor" | grep NEEDED || true)
wanted=libc6
[ -n "$needed" ] || wanted="$wanted ncurses-base"
for pair in libncursesw:libncursesw6 libtelnet:libtelnet2 libstdc++:libstdc++6; do
  grep -q "\[${pair%%:*}" <<<"$needed" && wanted="$wanted ${pair#*:}"
done
for lib in $wanted; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
files=$(dpkg-deb -c "$deb")
for want in ./usr/bin/velkdoor ./usr/share/man/man1/velkdoor.1.gz ./usr/share/doc/velkdoor/README.md \
    ./usr/share/velkdoor/hosts/synchronet/install-xtrn.ini; do
  grep -q " $want\$" <<<"$files" || fail "$want not in the package"
done
echo "install and package: ok"
