# The Debian package, made by `cpack -G DEB` in the build folder. Included last, so that every
# install rule of the tree (each program, the desktop files) lands in this one package.
set(CPACK_PACKAGE_NAME kq6setup)
set(CPACK_PACKAGE_VENDOR "${ZT_DEVELOPER_NAME}")
set(CPACK_PACKAGE_CONTACT "${ZT_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration and firmware-update tool for the ZT-3 Vantrex band decoder")
# Lines of at most 79 characters: Debian indents each by one.
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop tool for the ZT-3 Vantrex, an amateur-radio band decoder and\n\
antenna switch. It reads the device's settings over a serial port (radio\n\
setup, antenna names, band antennas, relay assignments, band limits and\n\
frequency segments), writes them back, keeps display names for the relays,\n\
and replaces the device's firmware from an Intel HEX file. Its command-line\n\
companion kq6ctl keeps the settings in a text file: read, diff, write, flash.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Reproducible: the same tree gives the same package, byte for byte, whenever it is packed.
set(CPACK_ZT_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_ZT_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageEpoch.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageFinish.cmake")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZT_HOMEPAGE_URL}")
# Dependencies come from the shared libraries the programs really link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugin that draws on an X11 or Wayland desktop is not linked, but loaded.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")

include(CPack)
