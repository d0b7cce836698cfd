# The Linux package (`make package`, scripts/package.sh): what `cmake --install` puts under /usr, and
# CPack's Debian package of it. Files: the executable, the desktop entry and AppStream metainfo named
# after the application id, the icons in the hicolor theme, the manual page, and the package's
# copyright and changelog. The package's runtime dependencies are the libraries the executable links
# (found by dpkg-shlibdeps) and the fonts the interface draws with.
include(GNUInstallDirs)

set(KESTRIN_APP_ID "com.kestrin.ui")
set(KESTRIN_PACKAGE_NAME "kestrin-db")
set(KESTRIN_MAINTAINER "Kestrin DB developers <packages@kestrin.invalid>" CACHE STRING
  "The Maintainer field of the Debian package")
set(KESTRIN_HOMEPAGE "https://kestrin.invalid/" CACHE STRING
  "The project's home page: the Homepage field of the Debian package and the metainfo's url")
set(KESTRIN_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(KESTRIN_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

# The release date printed in the metainfo, the manual page and the changelog: SOURCE_DATE_EPOCH
# when set (reproducible builds), else today.
string(TIMESTAMP KESTRIN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTRIN_RELEASE_DATE_RFC2822 "%a, %d %b %Y 00:00:00 +0000" UTC)

configure_file("${KESTRIN_PACKAGING_DIR}/${KESTRIN_APP_ID}.metainfo.xml.in" "${KESTRIN_PACKAGING_OUT}/${KESTRIN_APP_ID}.metainfo.xml" @ONLY)
configure_file("${KESTRIN_PACKAGING_DIR}/kestrin-ui.1.in" "${KESTRIN_PACKAGING_OUT}/kestrin-ui.1" @ONLY)
configure_file("${KESTRIN_PACKAGING_DIR}/changelog.in" "${KESTRIN_PACKAGING_OUT}/changelog" @ONLY)

# Debian keeps manual pages and changelogs compressed (gzip -9, without the name and time stamp).
set(KESTRIN_PACKAGING_GZ)
foreach(name kestrin-ui.1 changelog)
  add_custom_command(OUTPUT "${KESTRIN_PACKAGING_OUT}/${name}.gz"
    COMMAND gzip -9 -n -c "${KESTRIN_PACKAGING_OUT}/${name}" > "${KESTRIN_PACKAGING_OUT}/${name}.gz"
    DEPENDS "${KESTRIN_PACKAGING_OUT}/${name}"
    VERBATIM)
  list(APPEND KESTRIN_PACKAGING_GZ "${KESTRIN_PACKAGING_OUT}/${name}.gz")
endforeach()
add_custom_target(kestrin-packaging-docs ALL DEPENDS ${KESTRIN_PACKAGING_GZ})

# `cpack` installs only what the install rules name (scripts/package.sh builds those targets), not all
# the targets of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kestrin-ui RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${KESTRIN_PACKAGING_DIR}/${KESTRIN_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${KESTRIN_PACKAGING_OUT}/${KESTRIN_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 16 32 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${size}x${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME "${KESTRIN_APP_ID}.png")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/icons/kestrin-db-logo.svg"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${KESTRIN_APP_ID}.svg")
install(FILES "${KESTRIN_PACKAGING_OUT}/kestrin-ui.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${KESTRIN_PACKAGING_DIR}/copyright" "${KESTRIN_PACKAGING_OUT}/changelog.gz"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${KESTRIN_PACKAGE_NAME}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KESTRIN_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KESTRIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop workbench for the Weaviate vector database")
# The extended description, in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kestrin DB connects to a Weaviate endpoint, local or a managed cloud cluster"
  "with an API key, and shows its schema and collections. It searches, edits and"
  "deletes objects, creates collections and objects from JSON, imports CSV and"
  "JSON files, and runs GraphQL queries.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTRIN_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The shared libraries (WebKitGTK 4.1, GTK 3, libcurl, Brotli, the C++ runtime) from dpkg-shlibdeps;
# the fonts by name: Inter comes first in the interface's font stack, and the colour emoji font
# draws the symbols of its texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, fonts-noto-color-emoji")
include(CPack)
