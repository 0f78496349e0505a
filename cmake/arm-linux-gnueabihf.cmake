# Cross-building the Linux programs for 32-bit ARM (Debian's armhf: Raspberry Pi OS on the
# Pi 2, 3 and Zero 2 W) with g++-arm-linux-gnueabihf. The baseline is Debian armhf's own,
# stated here so that no other default can slip in: ARMv7-A, Thumb-2, VFPv3-D16 with the
# hard-float calling convention; no NEON and no fused multiply-add (VFPv4), so the exact
# products of pairs of doubles take their path without fma. The armhf libraries come from
# Debian's armhf packages unpacked into a folder of their own (tools/debian-sysroot.sh, run by
# `make deps-armhf`), which is also the root that qemu-arm runs the programs and tests in.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

get_filename_component(_root ${CMAKE_CURRENT_LIST_DIR}/../build/armhf-sysroot ABSOLUTE)
set(ORBIVANE_ARMHF_SYSROOT ${_root} CACHE PATH "Debian's armhf libraries unpacked (tools/debian-sysroot.sh)")
if(NOT EXISTS ${ORBIVANE_ARMHF_SYSROOT}/.complete)
  message(FATAL_ERROR "No armhf libraries in ${ORBIVANE_ARMHF_SYSROOT}: make deps-armhf")
endif()
# The Debian architecture of the package (cmake/package.cmake) and the root of its libraries.
set(ORBIVANE_DEB_ARCH armhf)
set(ORBIVANE_DEB_SYSROOT ${ORBIVANE_ARMHF_SYSROOT})

# The toolchain's own C library and libstdc++, then the packages' libraries and headers.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf ${ORBIVANE_ARMHF_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${ORBIVANE_ARMHF_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${ORBIVANE_ARMHF_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ORBIVANE_ARMHF_SYSROOT})
set(_lib ${ORBIVANE_ARMHF_SYSROOT}/usr/lib/arm-linux-gnueabihf ${ORBIVANE_ARMHF_SYSROOT}/lib/arm-linux-gnueabihf
         ${ORBIVANE_ARMHF_SYSROOT}/usr/lib/arm-linux-gnueabihf/pulseaudio)
string(REPLACE ";" ":" _lib "${_lib}")
# The baseline, and 64-bit file offsets (the C library's 32-bit off_t is its default here).
# -Wno-overflow: long double is double here, and the tests' extended constants beyond double's
# range (0x1p-16445L) are read from their text by ExtendedConstant; the long double values
# that GCC warns about are never used. The other builds keep the warning on the same sources.
set(_arch "-march=armv7-a+fp -mfpu=vfpv3-d16 -mfloat-abi=hard -mthumb -D_FILE_OFFSET_BITS=64 -Wno-overflow")
set(CMAKE_C_FLAGS_INIT "${_arch}")
set(CMAKE_CXX_FLAGS_INIT "${_arch} -isystem ${ORBIVANE_ARMHF_SYSROOT}/usr/include/arm-linux-gnueabihf")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link=${_lib}")

# ctest runs the tests (and GoogleTest's discovery) through qemu-user in that root.
find_program(ORBIVANE_QEMU_ARM qemu-arm)
if(ORBIVANE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORBIVANE_QEMU_ARM} -L ${ORBIVANE_ARMHF_SYSROOT})
endif()
