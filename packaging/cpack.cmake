# The Debian package "marrow", built by scripts/package (cpack -G DEB in a Release tree).
# Its dependencies come from the binaries (dpkg-shlibdeps); the Qt plugins the editor
# loads are in the same Qt packages as the libraries it links.
include(GNUInstallDirs)

set(MARROW_PACKAGE_MAINTAINER "Tallowmere <marrow@tallowmere.org>" CACHE STRING
    "The Maintainer field of the Debian package")

# Every Debian package carries its copyright and a changelog; the changelog has one
# entry, for the version packaged (dated now, or SOURCE_DATE_EPOCH when set).
set(MARROW_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/marrow)
string(TIMESTAMP MARROW_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(MARROW_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${MARROW_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${MARROW_CHANGELOG}.gz
                   COMMAND gzip -9 -n -f -k ${MARROW_CHANGELOG}
                   DEPENDS ${MARROW_CHANGELOG} VERBATIM)
add_custom_target(marrow-changelog ALL DEPENDS ${MARROW_CHANGELOG}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${MARROW_CHANGELOG}.gz
        DESTINATION ${MARROW_PACKAGE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME marrow)
set(CPACK_PACKAGE_VENDOR Tallowmere)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for a strategy game's saved games")
set(CPACK_PACKAGE_DESCRIPTION [=[
Marrow opens the saved games (.sav) of a turn-based strategy game and
changes a handful of values: the retirement date, the victory conditions,
the "Multi" flag, the random seed, each civilisation's gold, and which
civilisation the human plays. Everything it does not change is written back
byte for byte, and saving never destroys the file.
.
The package holds the desktop editor and marrow-cli, which prints a save as
JSON and applies the same edits from scripts.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MARROW_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
