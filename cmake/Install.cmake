# What `cmake --install` puts under a prefix, and the Debian packages CPack makes of it, one a
# component: the base (tools, native plug-ins, MIME types, manual pages), and one for each
# desktop's image library, so that a GNOME user pulls in nothing of Qt and a KDE user nothing of
# gdk-pixbuf's thumbnailer.
set(SPI_PACKAGE kobran-desmol)
set(SPI_PIXBUF_PACKAGE kobran-desmol-gdk-pixbuf)

# Every package carries its own copyright and changelog, where Debian looks for them. The
# version is native (no Debian revision), so the changelog is changelog.gz.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${changelog} changelogHead LIMIT_COUNT 1)
if(NOT changelogHead MATCHES "^${SPI_PACKAGE} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}: ${changelogHead}")
endif()
set(SPI_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${SPI_PACKAGE_FILES})
add_custom_command(OUTPUT ${SPI_PACKAGE_FILES}/changelog.gz
                   COMMAND gzip -9n --stdout ${changelog} > ${SPI_PACKAGE_FILES}/changelog.gz
                   DEPENDS ${changelog} VERBATIM)
set(packageFiles ${SPI_PACKAGE_FILES}/changelog.gz)
set(docPackages "")
function(install_package_docs package component)
  set(docPackages ${docPackages} ${package} PARENT_SCOPE)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} RENAME copyright COMPONENT ${component})
  install(FILES ${SPI_PACKAGE_FILES}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endfunction()

# The base.
install(TARGETS spihost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT base)
if(TARGET zittool)
  install(TARGETS zittool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT base)
endif()
install(TARGETS KOBRAN DESMOL LIBRARY DESTINATION ${SPI_PLUGIN_INSTALL_DIR} COMPONENT base)
install_package_docs(${SPI_PACKAGE} base)
# Both desktops' image libraries pick a reader by the type shared-mime-info guesses.
install(FILES desktop/zit-pic.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${SPI_PACKAGE}.xml
        COMPONENT base)

# The manual pages, made at build time from the tools' own --help and --version, so they say
# what the tools do.
find_program(HELP2MAN help2man)
set(SPI_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)
if(HELP2MAN AND TARGET zittool)
  set(manPages spihost "stand-in host that converts pictures with import plug-ins"
               zittool "inspect, export and build ZIT textures")
  while(manPages)
    list(POP_FRONT manPages target name)
    get_target_property(program ${target} OUTPUT_NAME)
    if(NOT program)
      set(program ${target})
    endif()
    # zit's page also holds `zit import --help`, where the texture options are told.
    set(includes "")
    if(target STREQUAL zittool)
      set(includes ${SPI_PACKAGE_FILES}/zit-import.h2m)
      add_custom_command(OUTPUT ${includes}
                         COMMAND sh -c "{ printf '[IMPORT COMMAND]\\n.nf\\n'; \"$1\" import --help; printf '.fi\\n'; } > \"$2\""
                                 sh $<TARGET_FILE:${target}> ${includes}
                         DEPENDS ${target} VERBATIM)
    endif()
    add_custom_command(OUTPUT ${SPI_PACKAGE_FILES}/${program}.1.gz
                       COMMAND ${HELP2MAN} --no-info --name=${name} "$<$<BOOL:${includes}>:--include=${includes}>"
                               --output=${SPI_PACKAGE_FILES}/${program}.1 $<TARGET_FILE:${target}>
                       COMMAND gzip -9nf ${SPI_PACKAGE_FILES}/${program}.1
                       DEPENDS ${target} ${includes} VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND packageFiles ${SPI_PACKAGE_FILES}/${program}.1.gz)
    install(FILES ${SPI_PACKAGE_FILES}/${program}.1.gz DESTINATION ${SPI_MAN_DIR} COMPONENT base)
  endwhile()
else()
  message(STATUS "help2man not found: no manual pages")
  set(SPI_MAN_DIR "")
endif()
add_custom_target(packagefiles ALL DEPENDS ${packageFiles})

# The gdk-pixbuf loaders and the thumbnailer.
if(TARGET pixbufloader-zit)
  # gdk-pixbuf's module folder, taken relative to its own prefix so that it lands under ours:
  # the package (prefix /usr) puts the loaders exactly where gdk-pixbuf looks.
  pkg_get_variable(pixbufModuleDir gdk-pixbuf-2.0 gdk_pixbuf_moduledir)
  pkg_get_variable(pixbufPrefix gdk-pixbuf-2.0 prefix)
  cmake_path(RELATIVE_PATH pixbufModuleDir BASE_DIRECTORY ${pixbufPrefix})
  install(TARGETS pixbufloader-zit pixbufloader-pic LIBRARY DESTINATION ${pixbufModuleDir} COMPONENT pixbuf)
  install(FILES desktop/kobran-desmol.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT pixbuf)
  install_package_docs(${SPI_PIXBUF_PACKAGE} pixbuf)
endif()

# The Qt image plug-ins, one package a Qt, each in its Qt's plug-in folder (see qt/).
set(qtImageFormatDirs "")
foreach(major IN LISTS SPI_QT_MAJORS)
  get_target_property(qtImageFormatDir qzit${major} SPI_IMAGEFORMATS_DIR)
  list(APPEND qtImageFormatDirs ${qtImageFormatDir})
  install(TARGETS qzit${major} LIBRARY DESTINATION ${qtImageFormatDir} COMPONENT qt${major})
  install_package_docs(${SPI_PACKAGE}-qt${major} qt${major})
endforeach()

if(SPI_BUILD_TESTS)
  add_test(NAME install
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/install-test
                   -DSAMPLES=${PROJECT_SOURCE_DIR}/samples -DPLUGIN_DIR=${SPI_PLUGIN_INSTALL_DIR}
                   -DBIN_DIR=${CMAKE_INSTALL_BINDIR} -DDATA_DIR=${CMAKE_INSTALL_DATADIR}
                   "-DDOC_PACKAGES=${docPackages}"
                   -DMAN_DIR=${SPI_MAN_DIR} -DPIXBUF_DIR=${pixbufModuleDir} "-DQT_DIRS=${qtImageFormatDirs}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstall.cmake)
endif()

# The Debian packages: scripts/package. Installing files into gdk-pixbuf's module folder and
# share/mime/packages fires the triggers libgdk-pixbuf-2.0-0 and shared-mime-info declare on
# them, which rebuild the loader cache and the MIME database on install and removal; Qt finds
# its plug-ins by listing its folder, so the Qt package needs nothing run either.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SPI_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Who answers for the packages. The project has no mail address of its own yet: example.org is
# kept for examples, so no one's mail goes astray. Where the packages are published, a real one
# replaces it here and in packaging/changelog's trailer.
set(SPI_PACKAGE_CONTACT "KOBRAN and DESMOL developers <kobran-desmol@example.org>" CACHE STRING
    "The Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT ${SPI_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL base)
# The desktop packages depend on the base at the same version (CPack writes "(= VERSION)").
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# The libraries come from dpkg-shlibdeps; the triggers' owners are named whatever it finds.
set(CPACK_DEBIAN_BASE_PACKAGE_NAME ${SPI_PACKAGE})
set(CPACK_DEBIAN_BASE_PACKAGE_DEPENDS "shared-mime-info")
string(CONCAT CPACK_DEBIAN_BASE_DESCRIPTION
       "ZIT textures and Softimage PIC pictures: tools and plug-ins\n"
       "The zit texture tool inspects ZIT textures, exports them as PNG pictures and\n"
       "builds them from PNG pictures. spihost converts ZIT and PIC files to BMP or PNG\n"
       "with the native KOBRAN and DESMOL import plug-ins, which this package also\n"
       "holds. The MIME types image/x-zit and image/x-pic let the desktop recognise\n"
       "both kinds of file by their content.\n"
       "Install kobran-desmol-gdk-pixbuf (GNOME), kobran-desmol-qt6 (Plasma 6, Qt 6)\n"
       "or kobran-desmol-qt5 (Plasma 5, Qt 5) to open and preview the files on the\n"
       "desktop.")
# The native plug-ins lie in a folder of their own, which ldconfig never reads; CPack would
# call ldconfig for them from a postinst and a postrm all the same. Naming scripts of those
# names that do not exist keeps it from writing them, and adds none.
set(CPACK_DEBIAN_BASE_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/no-maintainer-scripts/postinst
                                            ${CMAKE_BINARY_DIR}/no-maintainer-scripts/postrm)

if(TARGET pixbufloader-zit)
  list(APPEND CPACK_COMPONENTS_ALL pixbuf)
  set(CPACK_COMPONENT_PIXBUF_DEPENDS base)
  set(CPACK_DEBIAN_PIXBUF_PACKAGE_NAME ${SPI_PIXBUF_PACKAGE})
  # The thumbnailer file calls gdk-pixbuf-thumbnailer, which libgdk-pixbuf2.0-bin holds.
  set(CPACK_DEBIAN_PIXBUF_PACKAGE_DEPENDS "libgdk-pixbuf-2.0-0")
  set(CPACK_DEBIAN_PIXBUF_PACKAGE_RECOMMENDS "libgdk-pixbuf2.0-bin")
  string(CONCAT CPACK_DEBIAN_PIXBUF_DESCRIPTION
         "ZIT textures and Softimage PIC pictures for gdk-pixbuf and GNOME\n"
         "gdk-pixbuf loaders for ZIT textures and PIC pictures, so that programs that\n"
         "read pictures through gdk-pixbuf (GNOME's image viewer among them) open them,\n"
         "and a thumbnailer, so that file managers show their previews.")
endif()
# Each Qt plug-in depends on its own Qt's libraries alone (dpkg-shlibdeps finds them).
foreach(major IN LISTS SPI_QT_MAJORS)
  list(APPEND CPACK_COMPONENTS_ALL qt${major})
  set(CPACK_COMPONENT_QT${major}_DEPENDS base)
  set(CPACK_DEBIAN_QT${major}_PACKAGE_NAME ${SPI_PACKAGE}-qt${major})
  string(CONCAT CPACK_DEBIAN_QT${major}_DESCRIPTION
         "ZIT textures for Qt ${major} programs and KDE\n"
         "A Qt ${major} image-format plug-in for ZIT textures, so that every program that\n"
         "reads pictures through Qt ${major} opens them: KDE's image viewer, Dolphin's\n"
         "previews and other Qt programs. KDE's own image-format plug-ins read PIC\n"
         "pictures.")
endforeach()
include(CPack)
