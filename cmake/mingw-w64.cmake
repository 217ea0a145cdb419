# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The tool is linked statically, so orum-voice.exe needs no DLL beside it,
# and the tests run the .exe files under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORUM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORUM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORUM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ORUM_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORUM_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(ORUM_WINE wine)
if(ORUM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORUM_WINE})
endif()
