# The library's headers are included as "quenzil/<module>/<name>.h" (a layer
# folder of a module keeps its folder: "quenzil/archive/zip/<name>.h"), in the
# build tree as in an installed tree. The build tree gets that layout as real
# files: each header of a module has a one-line header in
# ${QUENZIL_BUILD_INCLUDE_DIR} that includes it by its absolute path. Plain
# files work on every host (no links), and no generic folder name (errors/,
# platform/) sits on anyone's include path.
#
# The tests, tools, benchmarks and fuzz targets include their own headers as
# "tests/...", "tools/...", "fuzz/..."; they get the same kind of tree in
# ${QUENZIL_DEV_INCLUDE_DIR} (target quenzil_dev_includes), so that the source
# root, with the library's folders, is on no include path.
set(QUENZIL_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set(QUENZIL_DEV_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include-dev)

# quenzil_forwarding_headers(<tree> <prefix> <folders>...): for every header
# below each folder of the source tree, <tree>/<prefix><folder>/<path> includes it.
function(quenzil_forwarding_headers tree prefix)
    foreach(folder ${ARGN})
        # A build tree made before the layout was plain files holds a link here.
        if(IS_SYMLINK ${tree}/${prefix}${folder})
            file(REMOVE ${tree}/${prefix}${folder})
        endif()
        file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
             ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.hpp)
        foreach(header ${headers})
            file(CONFIGURE OUTPUT ${tree}/${prefix}${header}
                 CONTENT "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n" @ONLY)
        endforeach()
    endforeach()
endfunction()

quenzil_forwarding_headers(${QUENZIL_BUILD_INCLUDE_DIR} quenzil/
    errors platform xml archive crypt reader writer exports api sibling)
quenzil_forwarding_headers(${QUENZIL_DEV_INCLUDE_DIR} "" tests tools fuzz)

add_library(quenzil_dev_includes INTERFACE)
target_include_directories(quenzil_dev_includes INTERFACE ${QUENZIL_DEV_INCLUDE_DIR})
