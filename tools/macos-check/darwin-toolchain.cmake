# The Apple configuration of the helper, configured on Linux without an Apple
# SDK (scripts/check-macos.sh): CMake takes the target for macOS, so that
# CMakeLists.txt goes down its APPLE branches and generates the link and
# signing commands that a Mac would run. Nothing is built with it; the
# compilers only have to pass CMake's checks, which compile and never link.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)

find_program(NATIVE_HELPER_CLANG NAMES clang-14 clang REQUIRED)
find_program(NATIVE_HELPER_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER "${NATIVE_HELPER_CLANG}")
set(CMAKE_CXX_COMPILER "${NATIVE_HELPER_CLANGXX}")
set(CMAKE_OBJCXX_COMPILER "${NATIVE_HELPER_CLANGXX}")
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_COMPILER_TARGET arm64-apple-macos12.0)
endforeach()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# LLVM's tools for Mach-O files where a Mac has Apple's.
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool-14 llvm-install-name-tool REQUIRED)

# No SDK: an empty folder stands for it, so that nothing of this machine's is
# taken for the system's.
set(CMAKE_OSX_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/sdk")
# Darwin's C library (libSystem) holds the POSIX threads, so no library is
# linked for them; the check would need the SDK's <pthread.h>.
set(CMAKE_HAVE_LIBC_PTHREAD 1 CACHE INTERNAL "")
