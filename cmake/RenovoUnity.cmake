# Combined (unity) sources written by the project itself instead of CMake's.
# CMake names each file it combines by its absolute path, so the combined
# file's text, and __FILE__ in every source it holds, carry the folder the
# tree was cloned into: a clone in another folder misses the compiler cache
# for every combined file even with ccache's base folder set. Here each
# combined file includes its sources relative to the tree's root (put on the
# target's include path), which ccache's base folder makes equal across
# clones. The batches are CMake's: the target's UNITY_BUILD_BATCH_SIZE
# sources in the order given, leaving out those marked
# SKIP_UNITY_BUILD_INCLUSION, generated ones and those outside the tree.

# renovo_unity_tree(<dir>): every target of <dir> and the folders below it
# that asked for a unity build. Called once, after all folders are added.
function(renovo_unity_tree dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    renovo_unity_target(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    renovo_unity_tree(${subdir})
  endforeach()
endfunction()

function(renovo_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(members "")
  set(rest "")
  set(combined "")
  set(text "")
  set(count 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      list(APPEND rest ${source})
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    if(path IN_LIST members)
      continue() # named twice: CMake builds it once
    endif()
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inside)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} NORMALIZE generated)
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(header ${path} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR NOT inside OR generated OR skip OR header)
      list(APPEND rest ${path})
      continue()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    string(APPEND text "#include \"${relative}\"\n")
    list(APPEND members ${path})
    math(EXPR count "${count} + 1")
    if(batch AND count EQUAL batch)
      _renovo_unity_write(${target} ${binary_dir} combined "${text}")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    _renovo_unity_write(${target} ${binary_dir} combined "${text}")
  endif()
  # The combined sources leave the target's list rather than being marked
  # header-only: that mark belongs to the folder, and a source that two of
  # its targets share would vanish from the second.
  if(members)
    set_property(TARGET ${target} PROPERTY SOURCES ${rest} ${combined})
    # Most targets have the root on their path already; the few that do not
    # (the fake client libraries) get it for their combined files.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# Writes the next combined file of <target> (rewritten only when its text
# changes, so that a new configure does not rebuild it) and appends it to the
# list named <list>.
function(_renovo_unity_write target binary_dir list text)
  list(LENGTH ${list} index)
  set(file ${binary_dir}/${target}_unity/unity_${index}.cxx)
  file(CONFIGURE OUTPUT ${file} CONTENT "// Written by renovo_unity_tree.\n${text}" @ONLY)
  list(APPEND ${list} ${file})
  set(${list} ${${list}} PARENT_SCOPE)
endfunction()
