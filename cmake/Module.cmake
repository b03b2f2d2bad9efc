# Shared rules for the project's static libraries, their test programs and benchmarks.

set(BRACKMOOR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(BRACKMOOR_WERROR)
  list(APPEND BRACKMOOR_WARNINGS -Werror)
endif()

if(BRACKMOOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(BM_CHECKED=1)
endif()

# brackmoor_module(<name> [DEPS <targets...>] [TEST_DEPS <targets...>] [NO_TESTS])
# Builds a static library from the *.cpp files of the calling folder (not its tests/) and, when
# tests/ holds sources, a GoogleTest program <name>_tests registered with CTest.
function(brackmoor_module name)
  cmake_parse_arguments(M "NO_TESTS" "LABEL" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(srcs)
    target_compile_options(${name} PRIVATE ${BRACKMOOR_WARNINGS})
  endif()

  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_srcs AND NOT M_NO_TESTS)
    add_executable(${name}_tests ${test_srcs})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_options(${name}_tests PRIVATE ${BRACKMOOR_WARNINGS})
    target_compile_definitions(${name}_tests PRIVATE
      BM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" BM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(NOT M_LABEL)
      string(REGEX MATCH "^[a-z]+" M_LABEL ${name})
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${M_LABEL} ENVIRONMENT "BM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# brackmoor_add_subdirectories(): adds every child folder that has a CMakeLists.txt, in name order.
function(brackmoor_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# brackmoor_benchmark(<name> <sources...> DEPS <targets...>)
function(brackmoor_benchmark name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  target_compile_options(${name} PRIVATE ${BRACKMOOR_WARNINGS})
endfunction()

# brackmoor_fuzz_target(<name> <sources...> [DEPS <targets...>])
# A libFuzzer program (clang, BRACKMOOR_FUZZ=ON). The listed sources (the harness and the code
# under test) are built with coverage and the sanitizers; DEPS link as they are built.
function(brackmoor_fuzz_target name)
  cmake_parse_arguments(F "" "" "DEPS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined ${BRACKMOOR_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
