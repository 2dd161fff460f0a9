#!/usr/bin/env bash
# Installs the build into a DESTDIR (under umask 000, as a careless root shell
# has it) and checks what lands there and with which modes, that man renders
# both pages, the copyright and changelog where Debian wants them, and that
# the hosts' install files name the door where each install put it (the
# package's /usr, another --prefix, the build's own prefix that --help names).
# The Debian package itself is package_test.sh's.
# Usage: install_test.sh BUILD_DIR CONFIGURED_PREFIX [EMULATOR...]
# (EMULATOR: the command line that runs the build's programs in a cross build)
set -euo pipefail
build=$1
configured_prefix=$2
shift 2
emulator=("$@")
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

# The changelog's first entry is the version the program says it is.
top=$(zcat "$doc/changelog.gz" | head -1)
version=$("${emulator[@]}" "$build/velkdoor" --version)
[[ $top == "velkdoor (${version#velkdoor }) "* ]] || fail "the changelog's first entry is not $version: $top"
# The sysop's documents, not those for the door's own engineers.
for want in README.md HOSTS.md LINES.md; do
  [ -f "$doc/$want" ] || fail "$want is not in the documents"
done
for engineers in CODE-MAP.md PERFORMANCE.md RELIABILITY.md; do
  [ ! -e "$doc/$engineers" ] || fail "$engineers, for the door's engineers, is installed"
done

# The hosts' install files name the door where the install put it: under
# another prefix, given at install time, none names the package's /usr paths.
hosts_under() { # ROOT PREFIX: checks ROOT/PREFIX/share/velkdoor/hosts
  local prefix=$2 dir=$1$2/share/velkdoor/hosts
  [ -f "$dir/synchronet/install-xtrn.ini" ] || fail "no hosts' files under $prefix"
  [ -x "$dir/magicka/velkdoor.sh" ] || fail "the Magicka script under $prefix is not executable"
  # Every file of hosts/ is installed, by the same relative path.
  local want have
  want=$(cd "$source_dir/hosts" && find . -type f | sort)
  have=$(cd "$dir" && find . -type f | sort)
  [ "$want" = "$have" ] || fail "hosts' files under $prefix: $(diff <(echo "$want") <(echo "$have"))"
  if [ "$prefix" != /usr ]; then
    local stale
    stale=$(grep -rn '/usr/bin/velkdoor\|/usr/share/velkdoor' "$dir" || true)
    [ -z "$stale" ] || fail "installed under $prefix, the hosts' files name /usr: $stale"
  fi
  # Each file that names the door in the source names it under this prefix.
  local rel
  while read -r rel; do
    grep -q "$prefix/bin/velkdoor" "$dir/$rel" || fail "$rel does not name $prefix/bin/velkdoor"
  done < <(cd "$source_dir/hosts" && grep -rl '/usr/bin/velkdoor' .)
  # Nothing else changed.
  while read -r rel; do
    diff -q <(sed "s|$prefix/bin/velkdoor|/usr/bin/velkdoor|g; s|$prefix/share/velkdoor|/usr/share/velkdoor|g" "$dir/$rel") \
      "$source_dir/hosts/$rel" >/dev/null || fail "$rel under $prefix differs from the source beyond its paths"
  done <<<"$want"
}
hosts_under "$tmp/root" /usr
copies_before=$(ls -A "$build/hosts-installed" 2>/dev/null || true)
(umask 000 && DESTDIR=$tmp/other cmake --install "$build" --prefix /opt/velk-elsewhere >/dev/null)
hosts_under "$tmp/other" /opt/velk-elsewhere
# The copies made on the way are gone.
copies_after=$(ls -A "$build/hosts-installed" 2>/dev/null || true)
[ "$copies_after" = "$copies_before" ] || fail "the install left copies in $build/hosts-installed"

# The copying itself, on files of every kind a host may have: a CRLF text
# keeps its CRs and a last line without a newline, a binary record (NUL bytes)
# is copied as it is, a script in a folder of its own stays executable.
fixture=$tmp/hosts-fixture
mkdir -p "$fixture/dos" "$fixture/deep/er"
printf 'cmd=/usr/bin/velkdoor -t .\r\nhelp=/usr/share/velkdoor/hosts\r\nend' >"$fixture/dos/door.ini"
printf 'REC\0/usr/bin/velkdoor\0\r\n' >"$fixture/dos/record.dat"
printf '#!/bin/sh\nexec /usr/bin/velkdoor "$@"\n' >"$fixture/deep/er/run.sh"
chmod 644 "$fixture/deep/er/run.sh"
DESTDIR=$tmp/fixture-root cmake -DVELK_HOSTS_SOURCE="$fixture" -DVELK_HOSTS_STAGE="$tmp/stage" -DVELK_BINDIR=bin \
  -DVELK_DATADIR=share -DCMAKE_INSTALL_PREFIX=/srv/door -P "$source_dir/cmake/install_hosts.cmake" >/dev/null
got_dir=$tmp/fixture-root/srv/door/share/velkdoor/hosts
[ "$(od -c <"$got_dir/dos/door.ini")" = "$(printf 'cmd=/srv/door/bin/velkdoor -t .\r\nhelp=/srv/door/share/velkdoor/hosts\r\nend' | od -c)" ] \
  || fail "a CRLF host file is not copied byte for byte but its paths: $(od -c <"$got_dir/dos/door.ini")"
cmp -s "$fixture/dos/record.dat" "$got_dir/dos/record.dat" || fail "a binary host file is changed by the copy"
[ -x "$got_dir/deep/er/run.sh" ] && grep -q '^exec /srv/door/bin/velkdoor ' "$got_dir/deep/er/run.sh" \
  || fail "a script in a folder of its own is not installed executable, naming /srv/door/bin/velkdoor"

# The build's own prefix: --help names the directory its hosts' files are in,
# and the guides' directory.
(DESTDIR=$tmp/configured cmake --install "$build" >/dev/null)
help=$("${emulator[@]}" "$build/velkdoor" --help)
named=$(grep -A1 "^The hosts' install files" <<<"$help" | tail -1 | sed 's/^ *//')
[ "$named" = "$configured_prefix/share/velkdoor/hosts" ] || fail "--help names the hosts' files in '$named'"
hosts_under "$tmp/configured" "$configured_prefix"
grep -qx "  $configured_prefix/share/doc/velkdoor" <<<"$help" || fail "--help does not name $configured_prefix/share/doc/velkdoor"
[ -f "$tmp/configured$configured_prefix/share/doc/velkdoor/README.md" ] || fail "no README where --help says"
echo "install: ok"
