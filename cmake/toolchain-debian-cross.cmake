# Cross builds with Debian's cross compilers and multiarch libraries: the
# compilers are <triplet>-gcc/g++ (crossbuild-essential-<arch>), the target's
# libraries and their pkg-config files lie in /usr/lib/<triplet> (the :<arch>
# development packages), the headers they share with the build machine's in
# /usr/include. Included by toolchain-<arch>.cmake, which names the target in
# VELK_CROSS_TRIPLET, VELK_CROSS_PROCESSOR, VELK_CROSS_DEB_ARCH and VELK_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VELK_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${VELK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VELK_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VELK_CROSS_TRIPLET})
# Programs (scdoc, python3, dpkg tools) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VELK_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The tests, the test discovery and the build-time generators (the manual's
# image) run under qemu-user. A program finds the target's dynamic loader and
# libraries where the multiarch packages put them (/lib/ld-linux-*.so,
# /usr/lib/<triplet>), so qemu needs no -L: with -L /usr/<triplet> the loader
# would be the cross toolchain's copy of the C library while libc.so.6 comes
# from the multiarch one, and a forked child of such a mixed pair spins for
# ever in fork.
find_program(VELK_CROSS_QEMU_PATH ${VELK_CROSS_QEMU})
if(VELK_CROSS_QEMU_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELK_CROSS_QEMU_PATH})
endif()
