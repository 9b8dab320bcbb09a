# The library's headers are included as "quenzil/<module>/<name>.h", in the
# source tree as in an installed tree. The build tree gets that layout as links
# to the module folders, so no generic folder name (errors/, platform/) sits on
# anyone's include path.
set(QUENZIL_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${QUENZIL_BUILD_INCLUDE_DIR}/quenzil)
foreach(module errors platform xml archive crypt reader writer exports api sibling)
    set(link ${QUENZIL_BUILD_INCLUDE_DIR}/quenzil/${module})
    if(NOT IS_SYMLINK ${link})
        file(REMOVE_RECURSE ${link})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${module} ${link} SYMBOLIC)
    endif()
endforeach()
