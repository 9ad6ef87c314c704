# Build helpers shared by the plug-in, the tools, the tests and the benchmarks.

find_package(PkgConfig REQUIRED)
# Debian strips the FLAC and Ogg Vorbis sources that JUCE bundles: use the system's.
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbisfile vorbis ogg)

# A sanitizer build: "address" for AddressSanitizer with UndefinedBehaviorSanitizer,
# "thread" for ThreadSanitizer. The flags go to every target, JUCE's modules compiled
# into the shared code and JUCE's LV2 helper included: the helper loads the plug-in at
# build time, and a sanitizer's runtime must be in the program before any instrumented
# library. -O1 -g1 keep the build quick and the reports readable; they override the
# build type's level except Release's -O3, which JUCE's recommended flags add later.
set(SIBILOR_SANITISEUR "" CACHE STRING "Sanitizer build: address, thread, or empty for none")
set_property(CACHE SIBILOR_SANITISEUR PROPERTY STRINGS "" address thread)
if(SIBILOR_SANITISEUR STREQUAL "address")
    # UBSan stops at its first finding, so that a test with undefined behaviour fails.
    set(options_sanitiseur -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(SIBILOR_SANITISEUR STREQUAL "thread")
    set(options_sanitiseur -fsanitize=thread)
elseif(NOT SIBILOR_SANITISEUR STREQUAL "")
    message(FATAL_ERROR "SIBILOR_SANITISEUR: address, thread or empty, not \"${SIBILOR_SANITISEUR}\"")
endif()
if(options_sanitiseur)
    add_compile_options(${options_sanitiseur} -O1 -g1)
    add_link_options(${options_sanitiseur})
endif()
if(SIBILOR_SANITISEUR STREQUAL "address")
    # Two findings inside JUCE's own module sources, not ours, each unchecked in the one
    # module that holds it. FlacReader::useSamples shifts decoded negative samples left
    # to 32 bits: undefined before C++20, and GCC gives the arithmetic result the reader
    # expects (every FLAC read goes there). CharacterFunctions::readDoubleValue gathers
    # digits in an int and overflows on long runs of them (damaged states in the tests
    # hold such numbers on purpose); the double it returns is still finite.
    get_target_property(modules_juce juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties(${modules_juce}/juce_audio_formats/juce_audio_formats.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)
    set_source_files_properties(${modules_juce}/juce_core/juce_core.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=signed-integer-overflow)
endif()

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
