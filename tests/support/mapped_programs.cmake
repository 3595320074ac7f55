# What a test loader's own project builds (tests/pe_loader,
# tests/macho_loader): the loader as a library, and the programs that run
# against the library file it maps: the library's suite as every leg runs
# it, the same-bits digest, and the loader's own cases with the array
# loop's.  The including project sets `kind` (pe, macho) and holds
# KIND_image.cpp, KIND_loader_test.cpp and mapped_image.h, through which
# tests/support/routines_mapped.cpp resolves the routines.  The targets are
# kt38if_KIND_image, kt38if_KIND_suite, kt38if_KIND_same_bits and
# kt38if_KIND_loader_tests.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(KT38IF_VERSION_INCLUDE_DIR "" CACHE PATH "The folder holding the build's kt38if_version.h")
set(source ${CMAKE_CURRENT_LIST_DIR}/../..)
include(${source}/cmake/build_flags.cmake)

find_package(Threads REQUIRED)
include(${source}/cmake/googletest_sources.cmake)

set(support ${source}/tests/support)
set(image kt38if_${kind}_image)
add_library(${image} STATIC ${kind}_image.cpp)
kt38if_build_flags(${image})
target_include_directories(${image} PRIVATE ${support})
target_include_directories(${image} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
  ${source}/include ${KT38IF_VERSION_INCLUDE_DIR})

set(suite_support ${support}/routines_mapped.cpp ${support}/host_calls.cpp
  ${support}/host_array.cpp)

add_executable(kt38if_${kind}_suite ${suite_support}
  ${support}/reserved_memory.cpp
  ${source}/tests/library/molecular_weights_test.cpp
  ${source}/tests/library/mixture_routines_test.cpp
  ${source}/tests/library/positions_test.cpp
  ${source}/tests/library/outside_contract_test.cpp
  ${source}/tests/library/threads_test.cpp)
# The position bound is tested on its own there too.
target_include_directories(kt38if_${kind}_suite PRIVATE ${source}/src)
add_executable(kt38if_${kind}_same_bits ${suite_support} ${support}/fixed_calls.cpp
  ${source}/tests/same_bits/same_bits_test.cpp)

add_executable(kt38if_${kind}_loader_tests ${kind}_loader_test.cpp
  ${support}/mapped_array_loop_test.cpp)
target_include_directories(kt38if_${kind}_loader_tests PRIVATE
  ${source}/interfaces/python/array_loop)

foreach(program IN ITEMS kt38if_${kind}_suite kt38if_${kind}_same_bits
    kt38if_${kind}_loader_tests)
  kt38if_build_flags(${program})
  target_include_directories(${program} PRIVATE ${support} ${source}/tools/loader)
  target_link_libraries(${program} PRIVATE ${image} GTest::gtest_main Threads::Threads)
endforeach()
