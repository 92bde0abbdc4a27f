# Debian's compiler and linker flags for the ordinary build, from which the Debian package is
# made: fortified string and memory functions, the stack protector, a read-only relocation
# table resolved at start-up (relro, BIND_NOW), and source paths recorded relative to the tree.
# All hardening features are asked for (BIND_NOW is not among dpkg's defaults); options the
# builder gives in DEB_BUILD_MAINT_OPTIONS come after and win. The optimisation level and the
# debug information stay with CMAKE_BUILD_TYPE. The sanitized and fuzzing builds keep their own
# flags: _FORTIFY_SOURCE and the sanitizers' interceptors do not mix.
option(ZT_DEBIAN_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags" ON)
find_program(ZT_DPKG_BUILDFLAGS dpkg-buildflags)

function(zt_debian_buildflags kind out)
    # Run in the source folder, so that -ffile-prefix-map maps the tree itself to ".".
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                ${ZT_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE text
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${text}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(ZT_DEBIAN_BUILDFLAGS AND ZT_DPKG_BUILDFLAGS AND NOT ZT_SANITIZE AND NOT ZT_FUZZ)
    zt_debian_buildflags(CPPFLAGS cppflags)
    zt_debian_buildflags(CXXFLAGS cxxflags)
    zt_debian_buildflags(LDFLAGS ldflags)
    add_compile_options(${cppflags} ${cxxflags})
    add_link_options(${ldflags})
    message(STATUS "Debian build flags: ${cppflags} ${cxxflags} ${ldflags}")
    set(ZT_DEBIAN_FLAGS_APPLIED ON)
else()
    set(ZT_DEBIAN_FLAGS_APPLIED OFF)
endif()
