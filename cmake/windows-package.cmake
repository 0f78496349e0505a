# The Windows release: build/windows/orbivane-<version>-windows-x86_64.zip with the two
# programs, a README for Windows and the licences (packaging/windows/make-zip.sh), the
# same bytes from the same tree. Built by the target orbivane-zip (make windows-zip).
set(ORBIVANE_ZIP ${CMAKE_CURRENT_BINARY_DIR}/orbivane-${PROJECT_VERSION}-windows-x86_64.zip)
set(_readme ${CMAKE_CURRENT_BINARY_DIR}/resources/README.txt)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/README.txt.in ${_readme} @ONLY)
set(_script ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/make-zip.sh)
set(_licences ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(OUTPUT ${ORBIVANE_ZIP}
  COMMAND sh ${_script} ${ORBIVANE_ZIP} $<TARGET_FILE:orbivane> $<TARGET_FILE:orbivane-replay> ${_readme} ${_licences}
  DEPENDS orbivane orbivane-replay ${_script} ${_readme} ${_licences}
  COMMENT "Packing ${ORBIVANE_ZIP}" VERBATIM)
add_custom_target(orbivane-zip DEPENDS ${ORBIVANE_ZIP})
