#!/usr/bin/env bash
# Installs the build into a DESTDIR (under umask 000, as a careless root shell
# has it) and checks what lands there and with which modes, that man renders
# both pages, and the Debian package: the same files, the dependencies
# dpkg-shlibdeps gives for the libraries the programs link, the copyright and
# changelog where Debian wants them, nothing that would outlive `apt remove`,
# and no error or warning from lintian when it is installed.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d /tmp/velk-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)

(umask 000 && DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null)
got=$(cd "$tmp/root" && find . -type f | sed 's|^\./||' | sort)
for want in usr/bin/velkdoor usr/bin/velkdocs \
    usr/share/man/man1/velkdoor.1.gz usr/share/man/man1/velkdocs.1.gz \
    usr/share/doc/velkdoor/README.md usr/share/doc/velkdoor/LINES.md \
    usr/share/doc/velkdoor/copyright usr/share/doc/velkdoor/changelog.gz; do
  grep -qx "$want" <<<"$got" || fail "$want not installed; installed: $got"
done
# Nothing lands outside the prefix.
outside=$(grep -v '^usr/' <<<"$got" || true)
[ -z "$outside" ] || fail "installed outside /usr: $outside"
[ -x "$tmp/root/usr/bin/velkdoor" ] || fail "velkdoor is not executable"
# The hosts' install files, the scripts still executable.
for want in synchronet/install-xtrn.ini enigma/velkdoor.hjson magicka/doors.ini magicka/velkdoor.sh \
  wwiv/chains.json.example wwiv/wwiv.ini.example; do
  [ -f "$tmp/root/usr/share/velkdoor/hosts/$want" ] || fail "hosts/$want not installed"
done
[ -x "$tmp/root/usr/share/velkdoor/hosts/magicka/velkdoor.sh" ] || fail "the Magicka script is not executable"
# Modes as a distribution has them, whatever the umask: directories 0755,
# programs (and scripts, which start with #!) 0755, every other file 0644.
bad=""
while read -r kind mode path; do
  want=644
  if [ "$kind" = d ] || [[ $path == usr/bin/* ]]; then
    want=755
  elif [ "$mode" = 755 ] && [ "$(head -c 2 "$tmp/root/$path")" = '#!' ]; then
    want=755
  fi
  [ "$kind" != d ] && [ "$kind" != f ] && want=none
  [ "$mode" = "$want" ] || bad="$bad $kind:$mode:$path"
done < <(cd "$tmp/root" && find usr -printf '%y %m %p\n')
[ -z "$bad" ] || fail "installed with other modes than 0755 directories and programs, 0644 files:$bad"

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

# The copyright holds the licence of LICENSE word for word.
doc=$tmp/root/usr/share/doc/velkdoor
grep -q '^License: Expat$' "$doc/copyright" || fail "the copyright names no Expat (MIT) licence"
licence=$(sed -n '/^Permission/,$p' "$source_dir/LICENSE" | tr -s ' \n' ' ')
in_copyright=$(sed -n '/^ Permission/,$p' "$doc/copyright" | grep -v '^ \.$' | tr -s ' \n' ' ')
[ "$licence" = "${in_copyright# }" ] || fail "the copyright's licence text is not that of LICENSE"

# The Debian package, made in a directory of its own.
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/*.deb)
version=$(dpkg-deb -f "$deb" Version)
zcat "$doc/changelog.gz" | head -1 | grep -q "^velkdoor ($version) " \
  || fail "the changelog's first entry is not version $version: $(zcat "$doc/changelog.gz" | head -1)"

# Every file installed is in the package and nothing else: the hosts' files
# under share/velkdoor/hosts as much as the programs.
in_package=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
[ "$in_package" = "$got" ] || fail "the package's files are not those installed: $(diff <(echo "$got") <(echo "$in_package"))"
dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')
[ -z "$dirs" ] || fail "directories of the package not 0755: $dirs"

# `apt remove` leaves nothing behind: no maintainer scripts that could make
# files of their own, no configuration files that stay until a purge.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the package has more than control and md5sums: $control"

# The dependencies: for each shared library the programs name, the package it
# comes from; nothing else. Linked statically, the C library alone.
depends=$(dpkg-deb -f "$deb" Depends)
# The hosts' install files are in the package too. (Looked for in the list
# already read: grep -q ends before dpkg-deb does, and pipefail took its
# broken pipe for a missing file.)
for want in synchronet/install-xtrn.ini wwiv/chains.json.example; do
  grep -qx "usr/share/velkdoor/hosts/$want" <<<"$in_package" || fail "hosts/$want is not in the package"
done
dep_names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/ //g' | grep -v '^$' | sort -u)
# The libraries are looked for in the multiarch directories of the package's
# architecture, so that a cross build's package is checked the same way.
arch=$(dpkg-deb -f "$deb" Architecture)
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
wanted=""
for program in velkdoor velkdocs; do
  while read -r lib; do
    owner=""
    for dir in "/lib/$triplet" "/usr/lib/$triplet"; do
      owner=$(dpkg-query -S "$dir/$lib" 2>/dev/null | grep -v '^diversion' | head -1) && break
    done
    [ -n "$owner" ] || fail "$program needs $lib, which no $arch package holds in /lib/$triplet or /usr/lib/$triplet"
    wanted="$wanted ${owner%%:*}"
  done < <(readelf -d "$build/$program" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p')
done
[ -n "$wanted" ] || wanted=libc6
wanted=$(tr ' ' '\n' <<<"$wanted" | grep -v '^$' | sort -u)
[ "$dep_names" = "$wanted" ] || fail "the package depends on $(echo $dep_names), the programs link $(echo $wanted)"

if [ "$wanted" = libc6 ] && ! readelf -d "$build/velkdoor" | grep -q NEEDED; then
  # The static build (VELK_STATIC_LIBS): lintian reports its static programs
  # and the libraries inside them, as it should.
  echo "static programs: the package was not checked by lintian"
elif command -v lintian >/dev/null; then
  # lintian warns on stderr when run as root; its findings go to stdout.
  report=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || fail "lintian: $report"
  [ -z "$(grep -E '^(E|W):' <<<"$report" || true)" ] || fail "lintian: $report"
else
  echo "lintian is not installed: the package was not checked by it"
fi
echo "install and package: ok"
