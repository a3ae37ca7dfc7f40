# qz_library(<name> [DEPS ...] [PRIVATE_DEPS ...]): one static library per folder,
# built from every .cpp under the folder's src/ (platform layers, which
# publish include/) or the folder
# itself (library folders). Platform layers publish include/; library folders
# are included from the tree root ("foundation/qzper.h").
function(qz_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# qz_test(<name> DEPS ...): one GoogleTest binary from every *_test.cpp of the
# current folder; one ctest entry, run from the folder so fixtures are found
# by relative path.
# FILTER (optional) keeps some of the binary's tests out of its own entry,
# so a slow group can run as a separate entry, in parallel with the rest.
function(qz_test name)
  cmake_parse_arguments(A "" "FILTER" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(filter)
  if(A_FILTER)
    set(filter --gtest_filter=${A_FILTER})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${filter}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# qz_bench(<name> DEPS ...): a Google Benchmark binary in build/bin/.
function(qz_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # qz_common: the usage convention every program of build/bin follows.
  target_link_libraries(${name} PRIVATE ${A_DEPS} qz_common benchmark::benchmark)
endfunction()

# qz_static_runtime(<target>): links the target's outside libraries (ICU,
# PCRE2, SQLite, libsodium, libffi, the C++ runtime) statically when their
# archives are installed: a process then starts without loading and binding
# thousands of dynamic symbols, which is most of a short run's start-up.
# Without the archives the target stays dynamically linked. The archives
# must follow every project library that uses them, so the target's project
# libraries are gathered once all targets exist (at the end of the
# configuration) and named, in dependency order, before them.
function(qz_static_runtime target)
  set(archives)
  foreach(name icui18n icuuc icudata pcre2-8 sqlite3 sodium ffi)
    find_library(QZ_ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT QZ_ARCHIVE_${name})
      return()
    endif()
    list(APPEND archives ${QZ_ARCHIVE_${name}})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QZ_STATIC_RUNTIME_TARGETS ${target})
  set_property(GLOBAL PROPERTY QZ_STATIC_ARCHIVES ${archives})
  get_property(deferred GLOBAL PROPERTY QZ_STATIC_RUNTIME_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY QZ_STATIC_RUNTIME_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _qz_static_runtime_finish)
  endif()
endfunction()

# The project libraries `lib` links, itself first, each before those it uses.
function(_qz_project_closure lib out)
  set(seen ${${out}})
  if(NOT TARGET ${lib} OR lib IN_LIST seen)
    return()
  endif()
  get_target_property(type ${lib} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
    return()
  endif()
  if(type STREQUAL "STATIC_LIBRARY")
    list(APPEND seen ${lib})
  endif()
  get_target_property(deps ${lib} LINK_LIBRARIES)
  if(deps)
    foreach(dep ${deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      _qz_project_closure(${dep} seen)
    endforeach()
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_qz_static_runtime_finish)
  get_property(targets GLOBAL PROPERTY QZ_STATIC_RUNTIME_TARGETS)
  get_property(archives GLOBAL PROPERTY QZ_STATIC_ARCHIVES)
  foreach(target ${targets})
    set(libs)
    _qz_project_closure(${target} libs)
    # Named twice: static libraries that use each other resolve in one pass.
    target_link_libraries(${target} PRIVATE ${libs} ${libs} ${archives} dl pthread m)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
  endforeach()
endfunction()
