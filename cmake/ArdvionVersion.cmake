# Generates the version information (file version and internal name) that the
# programs read in place of a Windows version resource.
set(ARDVION_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
set(ARDVION_INTERNAL_NAME "ardvion")
configure_file(${CMAKE_SOURCE_DIR}/cmake/version_info.h.in ${CMAKE_BINARY_DIR}/generated/ardvion/version_info.h @ONLY)
add_library(ardvion_version_info INTERFACE)
target_include_directories(ardvion_version_info INTERFACE ${CMAKE_BINARY_DIR}/generated)
