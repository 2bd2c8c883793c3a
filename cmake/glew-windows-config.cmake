# GLEW package of the Windows cross build: the static libglew32.a that
# scripts/build-glew-windows.sh compiles. Installed as
# <prefix>/lib/cmake/glew/glew-config.cmake, so find_package(GLEW) takes it
# before it searches for a prebuilt glew32.lib.
get_filename_component(_glew_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET GLEW::GLEW)
  add_library(GLEW::GLEW STATIC IMPORTED)
  set_target_properties(GLEW::GLEW PROPERTIES
    IMPORTED_CONFIGURATIONS RELEASE
    IMPORTED_LOCATION "${_glew_prefix}/lib/libglew32.a"
    IMPORTED_LOCATION_RELEASE "${_glew_prefix}/lib/libglew32.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_glew_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "GLEW_STATIC;GLEW_NO_GLU"
    INTERFACE_LINK_LIBRARIES opengl32
    # Read by CMake's FindGLEW for GLEW_LIBRARIES only.
    IMPORTED_LINK_INTERFACE_LIBRARIES_RELEASE opengl32)
endif()

unset(_glew_prefix)
