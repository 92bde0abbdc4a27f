# Run by cpack on the staged files, before it packs them (CPACK_PRE_BUILD_SCRIPTS). Strips what
# dh_strip strips beyond the symbols, the compiler's .comment and the .note section, and gives
# every file and folder the time of SOURCE_DATE_EPOCH (PackageEpoch.cmake sets it).
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${stage}/*")
foreach(file IN LISTS files)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND "${CPACK_ZT_OBJCOPY}" --remove-section=.comment
                                --remove-section=.note "${file}"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "objcopy could not strip ${file}")
        endif()
    endif()
endforeach()
execute_process(COMMAND find "${stage}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not set the time of the staged files")
endif()
