# Install helpers shared by every program of the tree.
include(GNUInstallDirs)

# zt_install_man_page(<page source>): installs the page compressed (gzip -9n, as Debian wants
# it) into share/man/man<section>, the section taken from the file's extension.
function(zt_install_man_page source)
    get_filename_component(name ${source} NAME)
    string(REGEX MATCH "[1-9]$" section ${name})
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${compressed}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
        COMMENT "Compressing manual page ${name}"
        VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
