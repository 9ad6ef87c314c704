# Build helpers shared by the plug-in, the tools, the tests and the benchmarks.

find_package(PkgConfig REQUIRED)
# Debian strips the FLAC and Ogg Vorbis sources that JUCE bundles: use the system's.
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbisfile vorbis ogg)

set(SIBILOR_AVERTISSEMENTS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wunused)

# Warnings for our own sources only: JUCE's module sources compiled into the same
# target are not ours to fix.
function(sibilor_avertissements)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${SIBILOR_AVERTISSEMENTS}")
endfunction()

# The JUCE modules are compiled into the plug-in's shared code only; other targets
# link it and see the module headers through its include directories.
function(sibilor_lier_juce_systeme cible)
    if(NOT cible STREQUAL "Sibilor")
        target_link_libraries(${cible} PRIVATE Sibilor)
        target_include_directories(${cible} SYSTEM PRIVATE
            $<TARGET_PROPERTY:Sibilor,INCLUDE_DIRECTORIES>)
        target_compile_options(${cible} PRIVATE ${SIBILOR_AVERTISSEMENTS})
    endif()
endfunction()
