# Shared by the scripts: the Debian packages the project builds and tests with,
# installed when missing (as root), or named when not root.
VELK_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libncurses-dev
  libtelnet-dev libvterm-dev libbenchmark-dev clang libclang-rt-dev strace python3
  scdoc dpkg-dev debhelper file man-db clang-format lintian faketime)

# What scripts/bench needs beyond them: callgrind counts a show's instructions.
VELK_BENCH_PACKAGES=(valgrind)

# Installs the packages named (by default VELK_PACKAGES) that are missing.
velk_install_deps() {
  local missing=() wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${VELK_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
      || { echo "apt-get install failed for: ${missing[*]}" >&2; return 1; }
  else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    return 1
  fi
}

velk_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}

# How many tests ctest runs at once: at least 16 whatever the cores. Most of
# the run is doors of real processes waiting out their own pauses (a second at
# the start of a call, the closing effects, half a second at exit), not work;
# on 2 cores 16 at once take 9 s where 2 at once take 62 s.
velk_test_jobs() {
  local n
  n=$(velk_jobs)
  echo $((n > 16 ? n : 16))
}

# For scripts/cross ARCH: Debian's cross compilers, the target's libraries
# (multiarch :ARCH packages, the C++ runtime among them for the test programs),
# pkgconf:ARCH for the target's pkg-config that dpkg-buildpackage's cross
# build calls, and qemu-user to run the target's programs here. The build
# machine's own tools (cmake, ninja, scdoc, dpkg-dev, ...) come from
# VELK_PACKAGES.
velk_cross_packages() {
  local a=$1
  echo "crossbuild-essential-$a libncurses-dev:$a libtelnet-dev:$a zlib1g-dev:$a libvterm-dev:$a" \
    "libgtest-dev:$a libgmock-dev:$a libstdc++6:$a pkgconf:$a qemu-user"
}

velk_install_cross_deps() {
  local a=$1 missing=() p
  for p in $(velk_cross_packages "$a"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root: dpkg --add-architecture $a; apt-get update; apt-get install ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx "$a" || dpkg --add-architecture "$a"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
    || { echo "apt-get install failed for: ${missing[*]}" >&2; return 1; }
}
