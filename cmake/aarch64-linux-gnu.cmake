# Cross build for Linux on ARM64 with Debian's g++-aarch64-linux-gnu, against
# Debian's arm64 multiarch packages (dpkg --add-architecture arm64; the
# libraries in /usr/lib/aarch64-linux-gnu, the headers shared in /usr/include;
# GoogleTest is compiled from its source package, as for every cross build).
# Programs of the build run under qemu-aarch64 from qemu-user, which takes
# the arm64 loader and libraries from the same multiarch folders: ctest runs
# the unit tests, the fuzz replays and the end-to-end scripts through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config reads the arm64 packages' .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
find_program(VONMAR_QEMU_AARCH64 qemu-aarch64)
if(VONMAR_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VONMAR_QEMU_AARCH64})
endif()
