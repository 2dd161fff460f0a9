#!/usr/bin/env bash
# The Debian package as a sysop or a distribution builds it: dpkg-buildpackage
# in a clean copy of the source (scripts/package; the package's own run of the
# test suite left out, as this suite is that run), then its hardening flags,
# its files against what `cmake --install` installs under /usr, its control
# files, its dependencies against what the programs link, its version against
# the program's, and lintian at every level on the .changes, overrides with
# their reasons allowed.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/velk-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done

jobs=${VELK_JOBS:-2}
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" "$source_dir/scripts/package" "$tmp/out" -Pnocheck >"$tmp/build.log" 2>&1 \
  || { tail -40 "$tmp/build.log" >&2; fail "dpkg-buildpackage failed"; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$(ls "$tmp"/out/velkdoor_*_"$arch".deb)
changes=$(ls "$tmp"/out/velkdoor_*_"$arch".changes)

# The hardening flags are dpkg-buildflags' own, on every compilation and link.
want_flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
want_cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
want_ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
compiles=$(grep -E ' -c [^ ]*/(door|docview|platform|doorkit)/[^ ]*\.cpp$' "$tmp/build.log" || true)
[ -n "$compiles" ] || fail "no compilation of the programs' code in the build log"
while read -r line; do
  for flag in $want_flags $want_cppflags; do
    [[ $flag == -ffile-prefix-map=* ]] && continue
    [[ " $line " == *" $flag "* ]] || fail "compiled without $flag: $line"
  done
done <<<"$compiles"
links=$(grep -E ' -o (velkdoor|velkdocs) ' "$tmp/build.log" || true)
[ "$(wc -l <<<"$links")" = 2 ] || fail "not two links of the programs in the build log: $links"
while read -r line; do
  for flag in $want_ldflags; do
    [[ " $line " == *" $flag "* ]] || fail "linked without $flag: $line"
  done
done <<<"$links"

# The files are those `cmake --install` puts under /usr, directories 0755;
# the package adds its lintian overrides only.
(DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null)
installed=$(cd "$tmp/root" && find . ! -type d | sed 's|^\./||' | sort)
in_package=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' \
  | grep -vx 'usr/share/lintian/overrides/velkdoor' | sort)
[ "$in_package" = "$installed" ] \
  || fail "the package's files are not those installed: $(diff <(echo "$installed") <(echo "$in_package"))"
dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')
[ -z "$dirs" ] || fail "directories of the package not 0755: $dirs"
# The hosts' files name the package's own door.
dpkg-deb -x "$deb" "$tmp/unpacked"
grep -q '^cmd = /usr/bin/velkdoor ' "$tmp/unpacked/usr/share/velkdoor/hosts/synchronet/install-xtrn.ini" \
  || fail "the package's Synchronet entry does not name /usr/bin/velkdoor"

# `apt remove` leaves nothing behind: no maintainer scripts that could make
# files of their own, no configuration files that stay until a purge.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the package has more than control and md5sums: $control"

# The version is the program's, the changelog's first entry.
version=$(dpkg-deb -f "$deb" Version)
said=$("$tmp/unpacked/usr/bin/velkdoor" --version)
[ "$said" = "velkdoor $version" ] || fail "the package is version $version, the program says $said"

# The dependencies: for each shared library the programs name, the package
# it comes from; nothing else.
dep_names=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | grep -v '^$' | sort -u)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
wanted=""
for program in velkdoor velkdocs; do
  while read -r lib; do
    owner=""
    for dir in "/lib/$triplet" "/usr/lib/$triplet"; do
      owner=$(dpkg-query -S "$dir/$lib" 2>/dev/null | grep -v '^diversion' | head -1) && break
    done
    [ -n "$owner" ] || fail "$program needs $lib, which no package holds in /lib/$triplet or /usr/lib/$triplet"
    wanted="$wanted ${owner%%:*}"
  done < <(readelf -d "$tmp/unpacked/usr/bin/$program" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p')
done
wanted=$(tr ' ' '\n' <<<"$wanted" | grep -v '^$' | sort -u)
[ "$dep_names" = "$wanted" ] || fail "the package depends on" $dep_names", the programs link" $wanted

# lintian at every level: no tag left but those overridden. (It warns on
# stderr when run as root; its findings go to stdout.)
report=$(lintian -I --pedantic --fail-on error,warning,info,pedantic "$changes" 2>/dev/null) \
  || fail "lintian: $report"
tags=$(grep -E '^[EWIPX]:' <<<"$report" || true)
[ -z "$tags" ] || fail "lintian: $tags"
echo "package $(basename "$deb"): ok"
