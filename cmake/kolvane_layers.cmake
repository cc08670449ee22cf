# The layers of docs/ARCHITECTURE.md, kept by the compiler. No target has src/ as an include
# folder; each source is compiled against a tree of links, made for its folder, in which only
# the folders and headers that its folder may include exist. An include across a layer that
# the document forbids therefore fails with "No such file or directory". Tests, benchmarks
# and fuzz targets are white-box and take src/ whole (kolvane_white_box).

# What each folder of src/ may include: whole folders of src/ ("archive/read"), single
# headers ("archive/write/rollback_journal.h"), the public headers ("kolvane", which is
# include/kolvane/) and "archive/*.h", the engine's shared headers (the top of src/archive/:
# format constants, result codes and texts, entry types and times, the safe-path rule).
# A folder not named here takes the rule of the nearest folder above it.
set(kolvane_engine_shared "archive/*.h")
set(kolvane_uses_platform platform)
set(kolvane_uses_archive ${kolvane_engine_shared} platform)
set(kolvane_uses_archive/codec archive/codec archive/archive_types.h archive/method_support.h
    archive/zip_format.h platform/calendar_time.h)
set(kolvane_uses_archive/aes ${kolvane_engine_shared} archive/aes platform)
set(kolvane_uses_archive/read ${kolvane_engine_shared} archive/read archive/codec archive/aes
    platform)
set(kolvane_uses_archive/write ${kolvane_engine_shared} archive/write archive/read
    archive/codec archive/aes platform)
set(kolvane_uses_automation automation kolvane platform)
set(kolvane_uses_control control operations archive automation kolvane platform resources)
set(kolvane_uses_operations ${kolvane_uses_control})
set(kolvane_uses_sfx sfx ${kolvane_engine_shared} archive/read archive/codec archive/aes platform)
set(kolvane_uses_sfx/embed platform)
# Hosts of the control: its public headers (the automation members, the host interface,
# kolvane/host_access.h, and the numbers, dates and rules a host shares with the control),
# never the control, the operations or the engine's reader and writer.
set(kolvane_uses_cli cli kolvane platform ${kolvane_engine_shared})
set(kolvane_uses_python python kolvane platform)
set(kolvane_uses_com com control automation kolvane platform resources
    ${kolvane_engine_shared})

# kolvane_include_tree(<folder> <out>): the tree of links for a folder of src/, made once.
function(kolvane_include_tree folder out)
  string(REPLACE "/" "_" name ${folder})
  set(root ${PROJECT_BINARY_DIR}/include_trees/${name})
  get_property(made GLOBAL PROPERTY kolvane_tree_${name})
  if(NOT made)
    set(rule ${folder})
    while(NOT DEFINED kolvane_uses_${rule})
      get_filename_component(rule ${rule} DIRECTORY)
      if(rule STREQUAL "")
        message(FATAL_ERROR "docs/ARCHITECTURE.md has no rule for src/${folder}: add one to "
                            "cmake/kolvane_layers.cmake")
      endif()
    endwhile()
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    set(paths "")
    foreach(entry ${kolvane_uses_${rule}})
      if(entry STREQUAL "kolvane")
        list(APPEND paths "kolvane|${PROJECT_SOURCE_DIR}/include/kolvane")
      elseif(entry MATCHES "\\*")
        file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/${entry})
        foreach(header ${headers})
          list(APPEND paths "${header}|${PROJECT_SOURCE_DIR}/src/${header}")
        endforeach()
      else()
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${entry})
          message(FATAL_ERROR "cmake/kolvane_layers.cmake names src/${entry}, which is not there")
        endif()
        list(APPEND paths "${entry}|${PROJECT_SOURCE_DIR}/src/${entry}")
      endif()
    endforeach()
    foreach(pair ${paths})
      string(REPLACE "|" ";" pair ${pair})
      list(GET pair 0 link)
      list(GET pair 1 target)
      get_filename_component(parent ${root}/${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${target} ${root}/${link} SYMBOLIC)
    endforeach()
    set_property(GLOBAL PROPERTY kolvane_tree_${name} ${root})
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# kolvane_apply_layers(<target>...): compiles every source of each target under src/ against
# its folder's tree.
function(kolvane_apply_layers)
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()  # another target's objects
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${source})
      if(relative MATCHES "^\\.\\./" OR NOT source MATCHES "\\.(cpp|rc)$")
        continue()  # generated, or not compiled (a module definition file)
      endif()
      get_filename_component(folder ${relative} DIRECTORY)
      kolvane_include_tree(${folder} tree)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY
                   INCLUDE_DIRECTORIES ${tree})
    endforeach()
  endforeach()
endfunction()

# What white-box code (tests, benchmarks, fuzz targets) compiles against.
add_library(kolvane_white_box INTERFACE)
target_include_directories(kolvane_white_box INTERFACE ${PROJECT_SOURCE_DIR}/src
                           ${PROJECT_SOURCE_DIR}/include)
