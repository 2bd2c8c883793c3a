# Cross build of the Windows x86-64 plug-in with Debian's mingw-w64.
#   cmake -S . -B build-win/dll -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# GLEW comes from scripts/build-glew-windows.sh, installed under build-win/deps
# unless ZYLI_WIN_DEPS names another prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: the win32 one of GCC 12 has no std::mutex. Its
# winpthread is linked statically with the rest of the runtime.
set(ZYLI_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ZYLI_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZYLI_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZYLI_MINGW_TRIPLE}-windres)

if(DEFINED ENV{ZYLI_WIN_DEPS})
  set(ZYLI_WIN_DEPS "$ENV{ZYLI_WIN_DEPS}")
else()
  get_filename_component(ZYLI_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win/deps" ABSOLUTE)
endif()

# Headers, libraries and packages come only from the target's sysroot and the
# GLEW prefix; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZYLI_MINGW_TRIPLE} "${ZYLI_WIN_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
