# The helpers of the checks under Wine, into BUILD/tests: a stand-in for the
# archiver that records how it was started (the backend's tests and
# tests/windows/e2e.sh), a tool that makes a registry key read-only (an
# uninstall that cannot write, tests/windows/installer_test.sh), one that
# reads a dialog's controls from its window (e2e.sh), and one that runs a
# program and writes down its Windows exit code (scripts/test-windows32.sh,
# whose emulated Wine processes may end with a Unix status of their own).
# Included by windows_tests.cmake, and alone when the 32-bit build asks for
# QUILMERA_WINE_HELPERS without its tests.
add_executable(kestro_stand_in ${PROJECT_SOURCE_DIR}/tests/windows/stand_in/kestro_stand_in.cpp)
add_executable(read_only_key ${PROJECT_SOURCE_DIR}/tests/windows/stand_in/read_only_key.cpp)
target_link_libraries(read_only_key PRIVATE advapi32)
add_executable(dialog_probe ${PROJECT_SOURCE_DIR}/tests/windows/stand_in/dialog_probe.cpp)
add_executable(exit_status ${PROJECT_SOURCE_DIR}/tests/windows/stand_in/exit_status.cpp)
set_target_properties(kestro_stand_in read_only_key dialog_probe exit_status PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
