# GoogleTest for the Windows cross build, compiled from the sources Debian's
# googletest package ships (libgtest-dev brings it); the Linux build uses the
# installed library instead. Defines GTest::gtest and GTest::gtest_main.
find_path(ZYLI_GOOGLETEST_SOURCE googletest/CMakeLists.txt
  PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZYLI_GOOGLETEST_SOURCE)
  message(FATAL_ERROR "GoogleTest sources not found in /usr/src/googletest: apt-get install libgtest-dev")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Windows threads, not winpthread: nothing to ship beside the test program.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${ZYLI_GOOGLETEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
