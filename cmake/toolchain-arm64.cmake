# 64-bit ARM (a Raspberry Pi 3, 4 or 5 with a 64-bit system): scripts/cross arm64.
set(VELK_CROSS_TRIPLET aarch64-linux-gnu)
set(VELK_CROSS_PROCESSOR aarch64)
set(VELK_CROSS_DEB_ARCH arm64)
set(VELK_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
