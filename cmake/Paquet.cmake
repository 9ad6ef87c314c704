# The Debian package: `cmake --build build --target package` writes
# build/sibilor_<version>_amd64.deb with CPack's DEB generator. The files it adds to the
# bundles and the tool (manual pages, completion, desktop entry, icons, documents) are
# install rules, so `cmake --install` under another prefix puts them in place too.

set(paquet "${PROJECT_BINARY_DIR}/paquet")
# Read by tests/: the package's tests exist where the package does.
set(SIBILOR_PAQUET ON)

# Debian wants manual pages, the changelog and long documents compressed, without the
# time of compression (a rebuild gives the same bytes). gzip -k keeps the uncompressed
# file beside, the one the tests read.
function(sibilor_comprimer fichier)
    add_custom_command(OUTPUT "${fichier}.gz"
        COMMAND gzip -9nfk "${fichier}"
        DEPENDS "${fichier}"
        VERBATIM)
endfunction()

# The manual pages are written once in docs/man; the build puts in the version.
set(pages_manuel sibilor)
if(TARGET Sibilor_Standalone)
    list(APPEND pages_manuel sibilor-standalone)
endif()
set(fichiers_paquet)
foreach(page ${pages_manuel})
    configure_file(docs/man/${page}.1.in "${paquet}/man/${page}.1" @ONLY)
    sibilor_comprimer("${paquet}/man/${page}.1")
    list(APPEND fichiers_paquet "${paquet}/man/${page}.1.gz")
    install(FILES "${paquet}/man/${page}.1.gz" DESTINATION share/man/man1)
endforeach()

configure_file(cmake/paquet/changelog.in "${paquet}/doc/changelog" @ONLY)
# Copied at build time: as a configure-time copy, every edit of the README would run
# CMake again, and with it JUCE's binary data and every link.
add_custom_command(OUTPUT "${paquet}/doc/README.md"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/README.md" "${paquet}/doc/README.md"
    DEPENDS "${PROJECT_SOURCE_DIR}/README.md"
    VERBATIM)
foreach(document changelog README.md)
    sibilor_comprimer("${paquet}/doc/${document}")
    list(APPEND fichiers_paquet "${paquet}/doc/${document}.gz")
    install(FILES "${paquet}/doc/${document}.gz" DESTINATION share/doc/sibilor)
endforeach()
install(FILES cmake/paquet/copyright DESTINATION share/doc/sibilor)

install(FILES cmake/paquet/sibilor.bash-completion
    DESTINATION share/bash-completion/completions RENAME sibilor)

# The Standalone is installed as sibilor-standalone: "Sibilor" beside "sibilor" in one
# bin folder would differ by case only. The desktop entry starts it, with the icon that
# tools/icone draws from the logo at the sizes desktops ask for.
if(TARGET Sibilor_Standalone)
    install(PROGRAMS "$<TARGET_FILE:Sibilor_Standalone>" DESTINATION bin RENAME sibilor-standalone)
    install(FILES cmake/paquet/sibilor.desktop DESTINATION share/applications)
    set(tailles_icone 32 48 64 128 256)
    set(icones)
    foreach(taille ${tailles_icone})
        list(APPEND icones "${paquet}/icones/${taille}x${taille}/apps/sibilor.png")
    endforeach()
    add_custom_command(OUTPUT ${icones}
        COMMAND sibilor_icone "${paquet}/icones" ${tailles_icone}
        DEPENDS sibilor_icone
        VERBATIM)
    list(APPEND fichiers_paquet ${icones})
    install(DIRECTORY "${paquet}/icones/" DESTINATION share/icons/hicolor)
endif()

add_custom_target(sibilor_fichiers_paquet ALL DEPENDS ${fichiers_paquet})

# The bundles are folders and the Standalone a renamed file, copied as they are:
# `cmake --install --strip` (and so the package) strips them here, and the tool once
# more, for the compiler's notes that CMake's own stripping leaves.
set(binaires_installes bin/sibilor lib/vst3/Sibilor.vst3/Contents/x86_64-linux/Sibilor.so lib/lv2/Sibilor.lv2/libSibilor.so)
if(TARGET Sibilor_Standalone)
    list(APPEND binaires_installes bin/sibilor-standalone)
endif()
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(binaire ${binaires_installes})
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binaire}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sibilor)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "de-esser plug-in (VST3, LV2, standalone) and batch tool")
# Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack hands on
# with its quotes and apostrophes escaped as XML.
file(READ cmake/paquet/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora <paquets@velmora.fr>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.fr")
# Depends comes from the binaries' own needs, read by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
