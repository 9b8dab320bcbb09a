# The version check of find_package(quenzil): that of find_package(Quenzil).
include("${CMAKE_CURRENT_LIST_DIR}/QuenzilConfigVersion.cmake")
