# Checks what the Expat found does, not its version string (every Debian build
# of Expat 2.5.0 reports 2.5.0, with or without the security fixes): a small C
# program (expat_probe.c) linked against it must refuse an unpaired UTF-16
# surrogate and parse one 16 MiB token fed in 4096-byte pieces in linear time.
# A failing probe stops the configure. A cross build cannot run the program;
# it only compiles and links it, which checks that the library is the UTF-16
# build.
#
# The result is remembered per library file content, so the probe runs again
# when the library changes (an upgrade) and not on every configure.

set(QUENZIL_EXPAT_PROBE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/expat_probe.c)

# quenzil_probe_expat(<imported target> <library file>)
function(quenzil_probe_expat target library)
    file(REAL_PATH "${library}" real_library)
    file(SHA256 "${real_library}" library_hash)
    file(SHA256 "${QUENZIL_EXPAT_PROBE_SOURCE}" source_hash)
    set(signature "${real_library} ${library_hash} ${source_hash} ${CMAKE_CROSSCOMPILING}")
    if("${QUENZIL_EXPAT_PROBE_PASSED}" STREQUAL "${signature}")
        return()
    endif()

    set(upgrade_hint
        "Upgrade Expat's UTF-16 build: on Debian the packages libexpat1 and libexpat1-dev \
(scripts/install-deps upgrades them to the newest build the archive serves).")
    if(CMAKE_CROSSCOMPILING)
        try_compile(probe_built
            SOURCES ${QUENZIL_EXPAT_PROBE_SOURCE}
            COMPILE_DEFINITIONS -DQUENZIL_PROBE_NO_TIMING
            LINK_LIBRARIES ${target}
            OUTPUT_VARIABLE probe_output)
        if(NOT probe_built)
            message(FATAL_ERROR "The Expat at ${real_library} cannot be linked as Expat's UTF-16 build:\n"
                "${probe_output}")
        endif()
        message(STATUS "Expat probe: ${real_library} links as the UTF-16 build (not run: cross build)")
    else()
        # The run path makes the probe load the very library it was linked with.
        get_filename_component(library_dir "${real_library}" DIRECTORY)
        message(STATUS "Expat probe: checking ${real_library}")
        try_run(probe_exit probe_built
            SOURCES ${QUENZIL_EXPAT_PROBE_SOURCE}
            LINK_LIBRARIES ${target}
            LINK_OPTIONS "-Wl,-rpath,${library_dir}"
            COMPILE_OUTPUT_VARIABLE probe_compile_output
            RUN_OUTPUT_VARIABLE probe_output)
        if(NOT probe_built)
            message(FATAL_ERROR "The Expat probe does not build against ${real_library}:\n"
                "${probe_compile_output}\n${upgrade_hint}")
        endif()
        if(NOT probe_exit EQUAL 0)
            message(FATAL_ERROR "The Expat at ${real_library} lacks security fixes the library "
                "relies on:\n${probe_output}${upgrade_hint}")
        endif()
        string(STRIP "${probe_output}" probe_output)
        string(REPLACE "\n" "; " probe_output "${probe_output}")
        message(STATUS "${probe_output}")
    endif()
    set(QUENZIL_EXPAT_PROBE_PASSED "${signature}" CACHE INTERNAL "The Expat library that passed the probe")
endfunction()
