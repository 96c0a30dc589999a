# Precompiled headers: the library headers most files include (the standard library, the JSON
# library, fmt, GoogleTest in test executables, GTK and WebKit in the platform module) are
# parsed once per target instead of once per file, minutes of a small machine's build. Off by
# default under a compiler launcher: ccache does not cache a file compiled over one.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(_orvu_pch_default OFF)
else()
  set(_orvu_pch_default ON)
endif()
option(ORVU_PCH "precompile the common library headers of each module" ${_orvu_pch_default})
set(ORVU_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <string> <string_view> <utility> <vector>
    <fmt/format.h> <nlohmann/json.hpp>)

# Modules without headers of their own to add reuse one of two shared precompiled headers
# (libraries, test executables) instead of each compiling the same one: a header file compiled
# takes as long as a few source files.
if(ORVU_PCH)
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/orvu_pch.cpp)
    file(WRITE ${CMAKE_BINARY_DIR}/orvu_pch.cpp "")
  endif()
  add_library(orvu_pch_common OBJECT ${CMAKE_BINARY_DIR}/orvu_pch.cpp)
  target_include_directories(orvu_pch_common PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvu_pch_common PRIVATE nlohmann_json::nlohmann_json spdlog::spdlog Threads::Threads)
  target_compile_options(orvu_pch_common PRIVATE -Wall -Wextra)
  target_precompile_headers(orvu_pch_common PRIVATE ${ORVU_PCH_HEADERS})
  add_library(orvu_pch_tests OBJECT ${CMAKE_BINARY_DIR}/orvu_pch.cpp)
  target_include_directories(orvu_pch_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvu_pch_tests PRIVATE nlohmann_json::nlohmann_json spdlog::spdlog Threads::Threads
                                               GTest::gtest GTest::gmock)
  target_compile_options(orvu_pch_tests PRIVATE -Wall -Wextra)
  target_precompile_headers(orvu_pch_tests PRIVATE ${ORVU_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# orvu_precompile(<target> SHARED <orvu_pch_common|orvu_pch_tests> [HEADERS ...]): the shared
# precompiled header for <target>, or one of its own with HEADERS added.
function(orvu_precompile target)
  cmake_parse_arguments(P "" "SHARED" "HEADERS" ${ARGN})
  if(NOT ORVU_PCH)
    return()
  endif()
  if(P_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ORVU_PCH_HEADERS} ${P_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM ${P_SHARED})
  endif()
endfunction()

# orvu_module(<name> [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...] [PCH ...])
# Every shell module is one folder under src/: its *.cpp files (not *_test.cpp, *_fuzz.cpp,
# *_bench.cpp) form the static library orvu_<name>, its *_test.cpp files one GoogleTest
# executable registered with ctest. Headers are included as "<module>/<file>.h". PCH names
# library headers precompiled for both beside the common ones (see orvu_precompile).
function(orvu_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz|_bench)\\.cpp$")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  set_property(GLOBAL APPEND PROPERTY ORVU_MODULES orvu_${name})
  if(sources)
    add_library(orvu_${name} STATIC ${sources})
    target_include_directories(orvu_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(orvu_${name} PUBLIC ${M_DEPS} nlohmann_json::nlohmann_json spdlog::spdlog Threads::Threads
                                       PRIVATE ${M_PRIVATE_DEPS})
    target_compile_options(orvu_${name} PRIVATE -Wall -Wextra)
    orvu_precompile(orvu_${name} SHARED orvu_pch_common HEADERS ${M_PCH})
  else()
    add_library(orvu_${name} INTERFACE)
    target_include_directories(orvu_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(orvu_${name} INTERFACE ${M_DEPS} nlohmann_json::nlohmann_json spdlog::spdlog Threads::Threads)
  endif()
  if(tests)
    add_executable(orvu_${name}_tests ${tests})
    target_link_libraries(orvu_${name}_tests PRIVATE orvu_${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(orvu_${name}_tests PRIVATE -Wall -Wextra)
    if(M_PCH)
      orvu_precompile(orvu_${name}_tests HEADERS ${M_PCH} <gtest/gtest.h> <gmock/gmock.h>)
    else()
      orvu_precompile(orvu_${name}_tests SHARED orvu_pch_tests)
    endif()
    gtest_discover_tests(orvu_${name}_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}.")
  endif()
endfunction()

# The orvu_* libraries that `target` links directly (PRIVATE ones included: a static library's
# private dependencies still land on its users' link line).
function(_orvu_direct_deps target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(deps ${target} LINK_LIBRARIES)
  endif()
  set(found "")
  foreach(dep IN LISTS deps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(dep MATCHES "^orvu_" AND TARGET ${dep})
      list(APPEND found ${dep})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# orvu_check_module_graph(): stops the configure step when a module reaches itself through its
# link dependencies. Static libraries that need each other link only thanks to the order of the
# link line, and the cycle hides a layering fault; call this once every library is declared.
function(orvu_check_module_graph)
  get_property(modules GLOBAL PROPERTY ORVU_MODULES)
  foreach(module IN LISTS modules)
    _orvu_direct_deps(${module} direct)
    foreach(first IN LISTS direct)
      set(queue ${first})
      set(seen "")
      while(queue)
        list(POP_FRONT queue current)
        if(current STREQUAL module)
          message(FATAL_ERROR "${module} depends on itself through ${first}: move the shared piece "
                              "into the module that owns it")
        endif()
        if(current IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${current})
        _orvu_direct_deps(${current} next)
        list(APPEND queue ${next})
      endwhile()
    endforeach()
  endforeach()
endfunction()
