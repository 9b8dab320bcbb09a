# Installation: the shared library with its versioned SONAME, the sibling
# module, the public headers under include/quenzil/<module>/, the command-line
# tool, a CMake package (find_package(Quenzil), or quenzil -> Quenzil::quenzil, and
# Quenzil::api for the high-level layer alone) and pkg-config files
# (quenzil.pc, quenzil-api.pc).
include(CMakePackageConfigHelpers)

# The headers a consumer of the shared library includes, and every header they
# include in turn. They include each other as "quenzil/module/name.h", so the
# include directory consumers get is include/.
set(QUENZIL_PUBLIC_HEADERS
    api/blob.h
    api/entry_info.h
    api/entry_stream.h
    api/error.h
    api/event.h
    api/event_stream.h
    api/project.h
    api/quenzil.h
    api/quenzil.hpp
    api/tree.h
    api/writer.h
    archive/blob/blob_file_info.h
    archive/blob/blob_read.h
    archive/zip/compression_level.h
    archive/zip/zip_archive.h
    crypt/encryption_level.h
    errors/sax_error.h
    errors/zip_archive_error.h
    exports/convert_to_unicode.h
    exports/diagnostic_hooks.h
    exports/error_text.h
    exports/file_version.h
    exports/kor_library_version.h
    exports/library_identity.h
    platform/api.h
    platform/file_handle.h
    reader/sax_id_map.h
    reader/sax_persist.h
    reader/sax_reader.h
    xml/tag_stack.h
    xml/xml_expat.h)
foreach(header ${QUENZIL_PUBLIC_HEADERS})
    get_filename_component(module ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header}
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quenzil/${module} COMPONENT Development)
endforeach()
# Headers that moved into a layer folder (archive/zip/, archive/blob/) are
# still found at their former installed paths, which include them.
foreach(moved archive/blob/blob_file_info.h archive/blob/blob_read.h archive/zip/compression_level.h
              archive/zip/zip_archive.h)
    get_filename_component(name ${moved} NAME)
    set(former ${PROJECT_BINARY_DIR}/former-header-paths/${name})
    file(CONFIGURE OUTPUT ${former}
         CONTENT "#pragma once\n// Moved to quenzil/${moved}.\n#include \"quenzil/${moved}\"\n" @ONLY)
    install(FILES ${former} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quenzil/archive COMPONENT Development)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/sibling/korsax_info.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quenzil/sibling COMPONENT Development)

# The library finds its sibling next to itself wherever the tree is installed.
if(NOT WIN32)
    set_target_properties(quenzil PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS quenzil quenzil_api korsax EXPORT QuenzilTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

set(QUENZIL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quenzil)
install(EXPORT QuenzilTargets NAMESPACE Quenzil:: FILE QuenzilTargets.cmake
        DESTINATION ${QUENZIL_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuenzilConfig.cmake.in
    ${PROJECT_BINARY_DIR}/QuenzilConfig.cmake INSTALL_DESTINATION ${QUENZIL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuenzilConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuenzilConfig.cmake ${PROJECT_BINARY_DIR}/QuenzilConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/quenzil-config.cmake ${CMAKE_CURRENT_LIST_DIR}/quenzil-config-version.cmake
        DESTINATION ${QUENZIL_CMAKE_DIR} COMPONENT Development)

# pkg-config: paths relative to the file's own place, so an installed tree can
# be moved (and installed with --prefix) and still be found.
set(QUENZIL_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QUENZIL_PC_TO_PREFIX /prefix/${QUENZIL_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" QUENZIL_PC_TO_PREFIX "${QUENZIL_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quenzil.pc.in ${PROJECT_BINARY_DIR}/quenzil.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quenzil.pc DESTINATION ${QUENZIL_PC_DIR} COMPONENT Development)
# The high-level layer and the C interface alone: no Expat settings.
configure_file(${CMAKE_CURRENT_LIST_DIR}/quenzil-api.pc.in ${PROJECT_BINARY_DIR}/quenzil-api.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quenzil-api.pc DESTINATION ${QUENZIL_PC_DIR} COMPONENT Development)
