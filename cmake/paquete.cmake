# Installing the two programs, and the Debian packages CPack builds from them
# (`cmake --build build --target package`):
#   autorep-lote  the batch command, for the server that runs the nightly
#                 revisions: no Qt, only Debian's Firebird client
#   autorep       the window program, with Qt's widgets and its X platform
# Both load libfbclient.so.2 with dlopen, so no library scan finds the
# Firebird client: it is declared by hand. The rest (the C++ runtime, Qt) comes
# from dpkg-shlibdeps.
include(GNUInstallDirs)

install(TARGETS autorep-lote RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lote)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/autorep-lote COMPONENT lote)
install(TARGETS autorep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ventana)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME autorep)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR autorep)
set(CPACK_PACKAGE_CONTACT "Equipo de autorep <autorep@example.com>")
set(CPACK_COMPONENTS_ALL lote ventana)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build keeps its debugging symbols; the packages carry none.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_LOTE_PACKAGE_NAME autorep-lote)
set(CPACK_DEBIAN_LOTE_PACKAGE_DEPENDS "libfbclient2 (>= 3.0)")
set(CPACK_COMPONENT_LOTE_DESCRIPTION "Conciliación por lotes de la base de origen con su réplica
autorep-lote compara los documentos auditados de una base Firebird de
origen con su réplica de destino y escribe un reporte por tipo; con
varias compañías o tipos, una revisión con sus resúmenes (resumen.json,
resumen.html) y su historia. Solo lee las bases.")

set(CPACK_DEBIAN_VENTANA_PACKAGE_NAME autorep)
set(CPACK_DEBIAN_VENTANA_PACKAGE_DEPENDS "libfbclient2 (>= 3.0), qt6-qpa-plugins")
set(CPACK_COMPONENT_VENTANA_DESCRIPTION "Conciliación de la base de origen con su réplica, en una ventana
autorep: el diálogo de acceso y la ventana principal que compara un tipo
de documento de una compañía de origen con su réplica de destino. Para
las revisiones programadas, autorep-lote.")

include(CPack)
