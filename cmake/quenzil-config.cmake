# find_package(quenzil), in lower case like the library, the tool, the headers
# and the pkg-config file: the same package as find_package(Quenzil).
include("${CMAKE_CURRENT_LIST_DIR}/QuenzilConfig.cmake")
if(DEFINED Quenzil_FOUND AND NOT Quenzil_FOUND)
    set(quenzil_FOUND FALSE)
    set(quenzil_NOT_FOUND_MESSAGE "${Quenzil_NOT_FOUND_MESSAGE}")
endif()
