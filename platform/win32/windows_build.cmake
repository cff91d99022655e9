# The Windows build (MinGW-w64, see cmake/mingw-w64-x86_64.cmake): the same
# logic, framework and resources as on Linux over platform/win32/, built as
# Quilmera.exe, and the behaviour tests that run against the fakes, built as
# Windows programs for Wine. Included by the top-level CMakeLists.txt, which
# stops after it.

# The program's texts are ANSI text of Windows-1252, as its resources were.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fexec-charset=CP1252>)
# Every target but the API shim reads the prelude first (see the header).
set(QUILMERA_PRELUDE -include ${PROJECT_SOURCE_DIR}/platform/win32/mingw_prelude.h)
# One file each, no DLLs beside them: the C++ run time and winpthreads linked in.
add_link_options(-static -static-libgcc -static-libstdc++)

quilmera_sources(core_sources platform framework resources app navigator handoff ui)
add_library(quilmera_core STATIC ${core_sources})
target_include_directories(quilmera_core PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
include(${PROJECT_SOURCE_DIR}/resources/resources.cmake)

target_compile_options(quilmera_core PUBLIC ${QUILMERA_PRELUDE})

# The one file that includes the system's headers, without the prelude.
set(api_source ${PROJECT_SOURCE_DIR}/platform/win32/win32_api.cpp)
add_library(quilmera_win32_api STATIC ${api_source})
target_include_directories(quilmera_win32_api PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quilmera_win32_api PUBLIC advapi32 shell32 ole32 user32 gdi32 version)
quilmera_sources(win32_sources platform/win32)
list(REMOVE_ITEM win32_sources ${api_source})
add_library(quilmera_win32 STATIC ${win32_sources})
target_link_libraries(quilmera_win32 PUBLIC quilmera_core quilmera_win32_api)

# Every program of the 32-bit build links the ANSI stand-ins for the
# wide-character calls of the start-up code (see the file).
add_library(quilmera_system_imports INTERFACE)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_library(quilmera_system_imports_32 OBJECT ${PROJECT_SOURCE_DIR}/platform/win32/i686/system_imports.c)
  target_link_libraries(quilmera_system_imports INTERFACE quilmera_system_imports_32
                                                          $<TARGET_OBJECTS:quilmera_system_imports_32>)
endif()

set(QUILMERA_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
add_executable(Quilmera WIN32 ${PROJECT_SOURCE_DIR}/main/win32_main.cpp
                              ${PROJECT_SOURCE_DIR}/platform/win32/quilmera.rc)
target_link_libraries(Quilmera PRIVATE quilmera_win32 quilmera_system_imports)
set_target_properties(Quilmera PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUILMERA_BIN_DIR})
set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/win32/quilmera.rc APPEND PROPERTY
             OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/resources/quilmera.ico
                            ${PROJECT_SOURCE_DIR}/resources/version_info.h)
target_include_directories(Quilmera PRIVATE ${PROJECT_SOURCE_DIR})

# The 32-bit program imports only what Windows 95 and NT 4.0 have: its import
# table against the list kept beside the stand-ins. An import not on the list
# fails the build (no stamp, so every build checks again until it is mended).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(allowed ${PROJECT_SOURCE_DIR}/platform/win32/i686/allowed_imports.txt)
  set(checker ${PROJECT_SOURCE_DIR}/tests/windows/check_imports.sh)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/imports-checked.stamp
    COMMAND bash ${checker} ${CMAKE_OBJDUMP} $<TARGET_FILE:Quilmera> ${allowed}
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/imports-checked.stamp
    DEPENDS Quilmera ${allowed} ${checker} VERBATIM)
  add_custom_target(quilmera_import_check ALL DEPENDS ${PROJECT_BINARY_DIR}/imports-checked.stamp)
endif()

# The helpers of the checks under Wine come with the tests, or alone: the
# 32-bit round (scripts/test-windows32.sh) needs only them.
option(QUILMERA_WINE_HELPERS "Build the helpers of the checks under Wine without the tests" OFF)
if(QUILMERA_TESTS)
  include(${PROJECT_SOURCE_DIR}/tests/windows/windows_tests.cmake)
elseif(QUILMERA_WINE_HELPERS)
  include(${PROJECT_SOURCE_DIR}/tests/windows/wine_helpers.cmake)
endif()
