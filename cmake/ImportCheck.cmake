# A test that reads the import table of the program file and fails on any DLL that not
# every supported Windows has. Wine ships many such libraries and loads them silently, so
# under Wine the program would run; on Windows it would not start at all.
enable_testing()
find_program(QUILLANE_OBJDUMP NAMES ${QUILLANE_MINGW_TRIPLE}-objdump objdump REQUIRED)
add_test(NAME program_imports
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-imports ${QUILLANE_OBJDUMP} $<TARGET_FILE:quillane>)
set_tests_properties(program_imports PROPERTIES TIMEOUT 60)
