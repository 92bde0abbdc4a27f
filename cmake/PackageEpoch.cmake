# Read by cpack before it builds the package (CPACK_PROJECT_CONFIG_FILE): every time stamp in the
# package, of its files and of its archive members, is the time of the last commit, so that two
# builds of one tree give the same package byte for byte. A builder's own SOURCE_DATE_EPOCH
# wins; a tree without git history falls back to the date of the latest changelog entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "${CPACK_ZT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
        execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_ZT_SOURCE_DIR}/dist/debian/changelog"
                                -S Timestamp
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "no time for the package's files: neither git nor the changelog gave one")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
