# Prints the tests of a configured build that run without an X server, one name a line: those
# that tests/CMakeLists.txt sets up on Qt's offscreen platform (the others run under xvfb-run).
# Each is built from the target of the same name.
#   cmake -DBUILD_DIR=<dir> -P sanitizer-tests.cmake
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --show-only=json-v1
                WORKING_DIRECTORY ${BUILD_DIR} OUTPUT_VARIABLE json COMMAND_ERROR_IS_FATAL ANY)
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${i} properties)
    if(properties MATCHES "QT_QPA_PLATFORM=offscreen")
        message("${name}")
    endif()
endforeach()
