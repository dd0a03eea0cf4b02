find_package(GTest REQUIRED)
include(GoogleTest)

# ardvion_gtest(<name> SOURCES <files...> LIBRARIES <targets...>)
# One test program per area; its cases are listed to ctest one by one.
function(ardvion_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# ardvion_exchange_test_support(<name>)
# The test program starts the training exchange (tests/sandbox/sandbox_test_support.h)
# and loopback stand-ins for what it cannot do (tests/service/http_test_support.h).
function(ardvion_exchange_test_support name)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_sources(${name} PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/sandbox/sandbox_test_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/service/http_test_support.cpp)
  target_include_directories(${name} PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/tests/service ${CMAKE_SOURCE_DIR}/tests/sandbox)
  target_link_libraries(${name} PRIVATE PkgConfig::CPP_HTTPLIB)
  target_compile_definitions(${name} PRIVATE ARDVION_SANDBOX_PROGRAM="$<TARGET_FILE:ardvion-sandbox>")
  add_dependencies(${name} ardvion-sandbox)
endfunction()
