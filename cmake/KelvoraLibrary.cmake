# kelvora_library(<name> LIBS <deps...>)
# One static library per subsystem folder; every .cpp/.h in the folder belongs to it.
function(kelvora_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    # A subsystem not written yet: an empty interface keeps its dependents linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# kelvora_module(<name> <source> LIBS <deps...>)
# A shared module that the program opens beside its executable on first use, so that what it
# links is never loaded by a start that does not need it: named without a "lib" prefix, built
# into the binary folder, its symbols hidden but for the entry it exports.
function(kelvora_module name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} MODULE ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# kelvora_tests(<subsystem> LIBS <deps...>)
# Each tests/<subsystem>/test_*.cpp becomes one GoogleTest executable registered with CTest.
# Files named helpers_*.cpp in the folder are shared by every test of that folder.
function(kelvora_tests sub)
  cmake_parse_arguments(ARG "NO_QT" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/helpers_*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(defs
    KELVORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELVORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KELVORA_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  if(ARG_NO_QT)
    set(base_libs ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  else()
    # The shared main creates a QApplication (offscreen) before the tests run.
    set(base_libs ${ARG_LIBS} kelvora_testmain GTest::gmock Qt6::Test)
  endif()
  # The folder's helpers are compiled once and linked into each of its tests.
  set(helper_lib)
  if(helpers)
    set(helper_lib ${sub}_testhelpers)
    add_library(${helper_lib} STATIC ${helpers})
    target_link_libraries(${helper_lib} PUBLIC ${base_libs})
    target_include_directories(${helper_lib} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    # Each folder's tests define these for themselves; a folder may link another's helpers.
    target_compile_definitions(${helper_lib} PRIVATE ${defs})
  endif()
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(exe ${sub}_${base})
    add_executable(${exe} ${t})
    target_link_libraries(${exe} PRIVATE ${helper_lib} ${base_libs})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${exe} PRIVATE ${defs})
    add_dependencies(${exe} kelvora_config)
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  endforeach()
endfunction()
