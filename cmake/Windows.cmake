# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake, driven by
# scripts/windows): the VST3 bundle and the Standalone, stripped, in a zip with a
# short text on where each goes. The command-line tool, the LV2 and the install
# layout stay Linux's. Included by CMakeLists.txt once the plug-in's targets exist.

# On Linux the framework links libpng and libjpeg itself, through pkg-config; on
# Windows it leaves them to the project. Debian's framework never compiles the copies
# it would bundle: these are the libraries scripts/windows built from Debian's
# sources, and MinGW's zlib, all static.
pkg_check_modules(IMAGES_WINDOWS REQUIRED IMPORTED_TARGET libpng libjpeg)
find_library(ZLIB_STATIQUE NAMES libz.a REQUIRED)
target_link_libraries(Sibilor PRIVATE PkgConfig::IMAGES_WINDOWS ${ZLIB_STATIQUE})
# libFLAC's headers declare its functions as imported from a DLL unless told that
# the library is static. The framework draws text with GDI under MinGW: DirectWrite is
# turned off rather than left for the framework to drop with a warning.
target_compile_definitions(Sibilor PUBLIC FLAC__NO_DLL JUCE_USE_DIRECTWRITE=0)

# What a user copies, without its symbols.
foreach(cible Sibilor_VST3 Sibilor_Standalone)
    target_link_options(${cible} PRIVATE -s)
endforeach()

# Sibilor-<version>-windows-x64.zip: the VST3 bundle, the application and LISEZ-MOI.txt.
get_target_property(bundle_vst3 Sibilor_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(nom_zip Sibilor-${PROJECT_VERSION}-windows-x64)
set(dossier_zip ${PROJECT_BINARY_DIR}/zip/${nom_zip})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/zip)
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${nom_zip}.zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dossier_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dossier_zip}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${bundle_vst3} ${dossier_zip}/Sibilor.vst3
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Sibilor_Standalone> ${dossier_zip}/
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/windows/LISEZ-MOI.txt ${dossier_zip}/
    COMMAND ${CMAKE_COMMAND} -E rm -f ${PROJECT_BINARY_DIR}/${nom_zip}.zip
    COMMAND ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${nom_zip}.zip --format=zip ${nom_zip}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/zip
    DEPENDS Sibilor_VST3 Sibilor_Standalone ${PROJECT_SOURCE_DIR}/resources/windows/LISEZ-MOI.txt
    COMMENT "Archive ${nom_zip}.zip"
    VERBATIM)
add_custom_target(Sibilor_Zip ALL DEPENDS ${PROJECT_BINARY_DIR}/${nom_zip}.zip)

# The tests, built for Windows and run under Wine by scripts/test-windows. GoogleTest
# is compiled from the sources Debian's googletest package installs.
include(CTest)
if(BUILD_TESTING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-console.sh ${PROJECT_BINARY_DIR}/wine)
    add_subdirectory(tests)
endif()
