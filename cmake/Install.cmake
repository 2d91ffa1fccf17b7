# What `cmake --install` puts under a prefix, and the Debian package CPack makes of it.
set(SPI_PACKAGE kobran-desmol)

install(TARGETS spihost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zittool)
  install(TARGETS zittool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS KOBRAN DESMOL LIBRARY DESTINATION ${SPI_PLUGIN_INSTALL_DIR})
# Where Debian looks for a package's licence.
set(SPI_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${SPI_PACKAGE})
install(FILES LICENSE DESTINATION ${SPI_DOC_DIR} RENAME copyright)

if(TARGET pixbufloader-zit)
  # gdk-pixbuf's module folder, taken relative to its own prefix so that it lands under ours:
  # the package (prefix /usr) puts the loaders exactly where gdk-pixbuf looks.
  pkg_get_variable(pixbufModuleDir gdk-pixbuf-2.0 gdk_pixbuf_moduledir)
  pkg_get_variable(pixbufPrefix gdk-pixbuf-2.0 prefix)
  cmake_path(RELATIVE_PATH pixbufModuleDir BASE_DIRECTORY ${pixbufPrefix})
  install(TARGETS pixbufloader-zit pixbufloader-pic LIBRARY DESTINATION ${pixbufModuleDir})
  install(FILES desktop/zit-pic.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${SPI_PACKAGE}.xml)
  install(FILES desktop/kobran-desmol.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()

if(SPI_BUILD_TESTS)
  add_test(NAME install
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/install-test
                   -DSAMPLES=${PROJECT_SOURCE_DIR}/samples -DPLUGIN_DIR=${SPI_PLUGIN_INSTALL_DIR}
                   -DBIN_DIR=${CMAKE_INSTALL_BINDIR} -DDATA_DIR=${CMAKE_INSTALL_DATADIR}
                   -DDOC_DIR=${SPI_DOC_DIR} -DPIXBUF_DIR=${pixbufModuleDir}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstall.cmake)
endif()

# The Debian package: scripts/package. Installing files into gdk-pixbuf's module folder and
# share/mime/packages fires the triggers libgdk-pixbuf-2.0-0 and shared-mime-info declare on
# them, which rebuild the loader cache and the MIME database on install and removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SPI_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "KOBRAN and DESMOL developers <kobran-desmol@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZIT textures and Softimage PIC pictures on the Linux desktop")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "gdk-pixbuf loaders, MIME types and thumbnails for ZIT textures and PIC pictures, so\n"
       "image viewers and file managers open and preview them; the zit texture tool; and the\n"
       "native KOBRAN and DESMOL plug-ins with spihost, which converts pictures with them.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from dpkg-shlibdeps; the triggers' owners are named whatever it finds.
# The thumbnailer file calls gdk-pixbuf-thumbnailer, which libgdk-pixbuf2.0-bin holds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgdk-pixbuf-2.0-0, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgdk-pixbuf2.0-bin")
set(CPACK_STRIP_FILES ON)
include(CPack)
