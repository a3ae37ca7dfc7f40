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
function(qz_test name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# qz_bench(<name> DEPS ...): a Google Benchmark binary in build/bin/.
function(qz_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# qz_static_runtime(<target> <project libraries>...): links the target's
# outside libraries (ICU, PCRE2, SQLite, libsodium, the C++ runtime)
# statically when their archives are installed: a process then starts
# without binding thousands of dynamic symbols, which is most of a short
# run's start-up. Without the archives the target stays dynamically linked.
function(qz_static_runtime target)
  set(project_libs ${ARGN})
  set(archives)
  foreach(name icui18n icuuc icudata pcre2-8 sqlite3 sodium)
    find_library(QZ_ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT QZ_ARCHIVE_${name})
      return()
    endif()
    list(APPEND archives ${QZ_ARCHIVE_${name}})
  endforeach()
  # The archives come after the project libraries that use them (named in
  # link order) and before the shared libraries those name; --as-needed then
  # drops the shared ones, which nothing references any more.
  target_link_libraries(${target} PRIVATE ${project_libs} ${archives} dl pthread m)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
endfunction()
