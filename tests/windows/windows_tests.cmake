# The behaviour tests that run against the fakes, built as Windows programs
# and run under Wine by scripts/test-windows.sh: one test_<area>.exe per
# area, as on Linux. Left out: the files that test the hosted platform
# itself (SQLite, POSIX folders); the Windows backend is tested in the
# areas under tests/windows/.

# GoogleTest from Debian's source package, built with the cross compiler.
set(QUILMERA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUILMERA_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own files include <windows.h>: no prelude for them. Its
# headers read in the tests call the prelude's _stat, in quilmera_win32.
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()
# The win32 thread flavour of g++ 12 (the 32-bit build's, so that its
# programs import only what Windows 95 and NT 4.0 have) has no std::mutex,
# which GoogleTest's Notification is made of: it gets one without (see the
# header), and the test programs link the very objects Quilmera.exe is made of.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <mutex>\nstd::mutex m;\nint main() { return 0; }"
                          QUILMERA_HAS_STD_MUTEX)
if(NOT QUILMERA_HAS_STD_MUTEX)
  target_compile_options(gtest PUBLIC
    "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/windows/gtest_notification.h")
endif()

set(support ${PROJECT_SOURCE_DIR}/tests/support)
add_library(quilmera_test_support STATIC
  ${support}/memory_hive.cpp ${support}/faulty_registry.cpp ${support}/fake_shell.cpp
  ${support}/scripted_ui.cpp
  ${PROJECT_SOURCE_DIR}/platform/console/fallback_ui.cpp
  ${PROJECT_SOURCE_DIR}/platform/console/text_dialog.cpp)
target_link_libraries(quilmera_test_support PUBLIC quilmera_win32 quilmera_system_imports gtest gmock)

set(hosted_only
  ${PROJECT_SOURCE_DIR}/tests/navigator/hosted_store_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/handoff/no_loss_property_test.cpp)

set(QUILMERA_WINDOWS_TESTS)
function(quilmera_windows_test name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_ITEM sources ${hosted_only})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE quilmera_test_support gtest_main)
  # Under Wine the build's folders are reached through drive Z:.
  target_compile_definitions(${name} PRIVATE
    QUILMERA_BINARY_DIR="Z:${PROJECT_BINARY_DIR}" QUILMERA_BIN_DIR="Z:${QUILMERA_BIN_DIR}"
    QUILMERA_SOURCE_DIR="Z:${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  set(QUILMERA_WINDOWS_TESTS ${QUILMERA_WINDOWS_TESTS} ${name} PARENT_SCOPE)
endfunction()

foreach(area app navigator handoff ui framework)
  quilmera_windows_test(test_${area} ${PROJECT_SOURCE_DIR}/tests/${area})
endforeach()

# The Windows backend against the real system, with the stand-in for the
# archiver among the helpers of the checks under Wine.
include(${PROJECT_SOURCE_DIR}/tests/windows/wine_helpers.cmake)
quilmera_windows_test(test_win32 ${PROJECT_SOURCE_DIR}/tests/windows/backend)
# With the program's resources, to read them back as the system does.
target_sources(test_win32 PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/quilmera.rc)
target_include_directories(test_win32 PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(test_win32 PRIVATE
  QUILMERA_STAND_IN="Z:${PROJECT_BINARY_DIR}/tests/kestro_stand_in.exe")
add_dependencies(test_win32 kestro_stand_in)

# The platform tables against the Win32 backend: the same rows test_tables
# runs against the hosted layer on Linux.
quilmera_windows_test(test_tables ${PROJECT_SOURCE_DIR}/tests/tables)
target_sources(test_tables PRIVATE ${PROJECT_SOURCE_DIR}/tests/tables/backends/win32_bench.cpp)
target_compile_definitions(test_tables PRIVATE
  QUILMERA_STAND_IN="Z:${PROJECT_BINARY_DIR}/tests/kestro_stand_in.exe")
add_dependencies(test_tables kestro_stand_in)

# The list scripts/test-windows.sh runs.
list(TRANSFORM QUILMERA_WINDOWS_TESTS APPEND ".exe")
string(JOIN "\n" test_list ${QUILMERA_WINDOWS_TESTS})
file(WRITE ${PROJECT_BINARY_DIR}/tests/windows-tests.txt "${test_list}\n")
