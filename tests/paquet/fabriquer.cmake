# Makes the package from the build with CPack into DOSSIER and unpacks it into
# DOSSIER/racine, once for all the package's tests.
#   cmake -DCPACK=... -DCONFIGURATION=.../CPackConfig.cmake -DDOSSIER=... -P fabriquer.cmake
file(REMOVE_RECURSE "${DOSSIER}")
file(MAKE_DIRECTORY "${DOSSIER}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIGURATION}" -B "${DOSSIER}" COMMAND_ERROR_IS_FATAL ANY)
file(GLOB paquets "${DOSSIER}/*.deb")
list(LENGTH paquets nombre)
if(NOT nombre EQUAL 1)
    message(FATAL_ERROR "un paquet attendu dans ${DOSSIER}, ${nombre} trouvés : ${paquets}")
endif()
execute_process(COMMAND dpkg-deb -x "${paquets}" "${DOSSIER}/racine" COMMAND_ERROR_IS_FATAL ANY)
