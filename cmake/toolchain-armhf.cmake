# 32-bit ARM with hardware floating point (Raspberry Pi OS 32-bit, Debian armhf):
# scripts/cross armhf.
set(VELK_CROSS_TRIPLET arm-linux-gnueabihf)
set(VELK_CROSS_PROCESSOR arm)
set(VELK_CROSS_DEB_ARCH armhf)
set(VELK_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
