# Layers of the plug-in and the effects built on them.
#
#   zyli_add_layer(<target> <folder> [LINKS <lower layers>...])
#
# An object library of <folder>/*.cpp whose include root holds <folder>; the
# layers it links (PUBLIC) bring their roots and objects' requirements along.
function(zyli_add_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} OBJECT ${sources})
  zyli_layer_includes(${target} PUBLIC ${folder})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
  target_compile_options(${target} PRIVATE ${ZYLI_WARNINGS})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# An FFGL plug-in library: every layer's objects and the given sources.
#
#   zyli_add_plugin(<target> <output name> <sources>...)
function(zyli_add_plugin target output_name)
  add_library(${target} MODULE ${ARGN})
  # Each layer linked directly, so that each one's objects land here.
  target_link_libraries(${target} PRIVATE ${ZYLI_LAYERS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE ${ZYLI_WARNINGS})
  if(WIN32)
    # GLEW is linked statically from the cross build's own copy (cmake/ toolchain).
    target_link_libraries(${target} PRIVATE opengl32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      -Wl,--exclude-all-symbols "${PROJECT_SOURCE_DIR}/platform/exports.def")
  else()
    # GL 1.1 entry points come from the vendor-neutral libOpenGL; the context
    # key looks EGL and GLX up at run time, so neither is linked.
    target_link_libraries(${target} PRIVATE OpenGL::OpenGL ${CMAKE_DL_LIBS})
    target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/platform/exports.map)
    if(NOT ZYLI_SANITIZE)  # a sanitized library takes its runtime from the program that loads it
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()

# One effect, from its own folder's CMakeLists.txt:
#
#   zyli_add_effect(<target> OUTPUT_NAME <library name> SOURCES <files>...
#                   [RELEASE] [TESTS <test sources>...])
#
# Gives the plug-in library (<name>.so, or <name>.dll in the cross build)
# with its thumbnail embedded, drawn by zyli-render from a build of the
# library without one (ZYLI_THUMBNAIL_ARGS); the cross build embeds the one
# the Linux build drew (ZYLI_THUMBNAIL_DIR/<name>/thumbnail.cpp). RELEASE
# adds the zip a user unpacks (<target>_zip, under dist/). TESTS builds
# <target>_tests from the sources with GoogleTest and tests/support, told the
# library's path as ZYLI_EFFECT_PATH, each test in a process of its own.
# Every effect's Linux tests also render it with `zyli-render --strict` and
# check each of its texts with glslangValidator. The sources see their own
# folder and the framework below it.
function(zyli_add_effect target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RELEASE" "OUTPUT_NAME" "SOURCES;TESTS")
  if(NOT arg_OUTPUT_NAME OR NOT arg_SOURCES)
    message(FATAL_ERROR "zyli_add_effect(${target}): OUTPUT_NAME and SOURCES are needed")
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(thumbnail_dir ${PROJECT_BINARY_DIR}/thumbnail/${arg_OUTPUT_NAME})

  if(WIN32)
    set(thumbnail ${ZYLI_THUMBNAIL_DIR}/${arg_OUTPUT_NAME}/thumbnail.cpp)
    if(NOT EXISTS ${thumbnail})
      message(FATAL_ERROR "no thumbnail source at ${thumbnail}: run scripts/linux-thumbnail.sh "
                          "and pass what it prints as -DZYLI_THUMBNAIL_DIR")
    endif()
  else()
    set(thumbnail ${thumbnail_dir}/thumbnail.cpp)
    zyli_add_plugin(${target}_bare ${arg_OUTPUT_NAME}_bare ${arg_SOURCES})
    zyli_layer_includes(${target}_bare PRIVATE ${folder})
    set_target_properties(${target}_bare PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${thumbnail_dir})
    add_custom_command(
      OUTPUT ${thumbnail_dir}/thumbnail.png ${thumbnail}
      COMMAND zyli-render --plugin $<TARGET_FILE:${target}_bare> -q -o ${thumbnail_dir}/thumbnail.png ${ZYLI_THUMBNAIL_ARGS}
      COMMAND zyli-embed-thumbnail ${thumbnail_dir}/thumbnail.png ${thumbnail}
      DEPENDS zyli-render zyli-embed-thumbnail ${target}_bare
      COMMENT "Drawing the thumbnail of ${arg_OUTPUT_NAME}"
      VERBATIM)
    add_custom_target(${target}_thumbnail DEPENDS ${thumbnail})
    add_dependencies(zyli_thumbnails ${target}_thumbnail)
  endif()
  zyli_add_plugin(${target} ${arg_OUTPUT_NAME} ${arg_SOURCES} ${thumbnail})
  zyli_layer_includes(${target} PRIVATE ${folder})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

  if(WIN32 AND arg_RELEASE)
    # Flat: the DLL sits directly in the effect folder, its notes beside it.
    set(zip ${PROJECT_BINARY_DIR}/dist/${arg_OUTPUT_NAME}-${PROJECT_VERSION}-win64.zip)
    add_custom_command(
      OUTPUT ${zip}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dist
      COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
      COMMAND zip -q -X -j ${zip} $<TARGET_FILE:${target}> ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
      DEPENDS ${target} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
      COMMENT "Packing ${zip}"
      VERBATIM)
    add_custom_target(${target}_zip DEPENDS ${zip})
  endif()

  if(arg_TESTS AND ZYLI_BUILD_TESTS)
    include(GoogleTest)  # its discovery script is found through a variable of the including folder
    add_executable(${target}_tests ${arg_TESTS})
    target_link_libraries(${target}_tests PRIVATE zyli_test_support)
    target_compile_options(${target}_tests PRIVATE ${ZYLI_WARNINGS})
    target_compile_definitions(${target}_tests PRIVATE ZYLI_EFFECT_PATH="$<TARGET_FILE:${target}>")
    add_dependencies(${target}_tests ${target})
    if(WIN32)
      target_compile_options(${target}_tests PRIVATE
        "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/windows/windows_test_prelude.h")
      target_link_options(${target}_tests PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    # Every effect's test program, for the Windows test run to build.
    if(NOT TARGET zyli_effect_tests)
      add_custom_target(zyli_effect_tests)
    endif()
    add_dependencies(zyli_effect_tests ${target}_tests)
  endif()

  if(ZYLI_BUILD_TESTS AND NOT WIN32)
    # The author's loop: the renderer takes the library as a host would.
    add_test(NAME ${target}.RendersStrictlyInZyliRender
      COMMAND zyli-render --plugin $<TARGET_FILE:${target}> --strict -q --size 64x36 --frames 3 --overwrite
              -o ${CMAKE_CURRENT_BINARY_DIR}/zyli-render-check.png)
    # Every text the effect compiles from, checked by a GLSL validator
    # without a driver: a text fault shows even where no GL runs.
    find_program(ZYLI_GLSLANG_VALIDATOR glslangValidator REQUIRED)
    add_executable(${target}_texts ${PROJECT_SOURCE_DIR}/tests/texts/dump_texts.cpp ${arg_SOURCES})
    target_include_directories(${target}_texts PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target}_texts PRIVATE zyli_plugin_code GLEW::GLEW OpenGL::OpenGL ${CMAKE_DL_LIBS})
    add_test(NAME ${target}.TextsPassTheGlslValidator
      COMMAND ${PROJECT_SOURCE_DIR}/tests/texts/validate-texts.sh $<TARGET_FILE:${target}_texts>
              ${CMAKE_CURRENT_BINARY_DIR}/texts)
  endif()
endfunction()
