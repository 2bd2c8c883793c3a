# Include roots per layer. Includes are written from the repository root
# ("host/plugin.h"), but a target is not given the root itself: it gets a
# folder of its own in the build tree holding links to only the folders (or
# single headers) it may include. What it links brings those layers' roots
# along, so a layer sees itself and what lies below it, and an include that
# runs up a layer finds no file.
#
#   zyli_layer_includes(<target> <PUBLIC|PRIVATE|INTERFACE> <path from the repository root>...)
#
# A library whose headers others include takes PUBLIC; a program PRIVATE.
# One call per target, naming every path: a later call would replace the
# links. A path inside another listed one is refused (its link would land in
# the source tree through the outer one).
function(zyli_layer_includes target scope)
  if(NOT scope MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
    message(FATAL_ERROR "zyli_layer_includes(${target}): scope must be PUBLIC, PRIVATE or INTERFACE, not '${scope}'")
  endif()
  zyli_layer_root(${target} root ${ARGN})
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The plug-in's layers are folders whose sources several libraries share
# (zyli_text and zyli_framework both take some of each), so their roots are
# given per source file rather than per target:
#
#   zyli_layer_sources(<layer> SOURCES <files>... INCLUDES <paths>...)
function(zyli_layer_sources layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDES")
  zyli_layer_root(layer-${layer} root ${arg_INCLUDES})
  set_source_files_properties(${arg_SOURCES} PROPERTIES INCLUDE_DIRECTORIES ${root})
endfunction()

# Makes (or brings up to date) the include root `name` holding links to the
# listed paths; its folder goes into `out_var`.
function(zyli_layer_root name out_var)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  set(wanted)
  foreach(path IN LISTS ARGN)
    foreach(other IN LISTS ARGN)
      string(FIND "${path}" "${other}/" at)
      if(at EQUAL 0)
        message(FATAL_ERROR "include root ${name}: ${path} lies inside ${other}; list only ${other}")
      endif()
    endforeach()
    set(source ${PROJECT_SOURCE_DIR}/${path})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "include root ${name}: no ${path} in the source tree")
    endif()
    set(link ${root}/${path})
    list(APPEND wanted ${link})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(current STREQUAL source)
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
  endforeach()
  # A path dropped from the list must stop being reachable. Links are
  # removed one by one: the folders they point to are sources.
  file(GLOB_RECURSE present LIST_DIRECTORIES true ${root}/*)
  foreach(entry IN LISTS present)
    if(IS_SYMLINK ${entry} AND NOT entry IN_LIST wanted)
      file(REMOVE ${entry})
    endif()
  endforeach()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()
