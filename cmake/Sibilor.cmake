# Build helpers shared by the plug-in, the tools, the tests and the benchmarks.

find_package(PkgConfig REQUIRED)
# Debian strips the FLAC sources that JUCE bundles: use the system's. (Ogg Vorbis is
# off: nothing reads or writes it.)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)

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
        sibilor_entetes_juce_de(${cible} sibilor_entetes_juce)
    endif()
endfunction()

# Each of our files spends most of its compile time parsing the framework's headers
# (about 13 s of 15 here): they are parsed once, into a precompiled header, and every
# file then starts from it (about 3 s). The plug-in's shared code is compiled as
# position-independent code with hidden symbols and needs its own; every other target
# reuses the one of sibilor_entetes_juce, made with the flags they all share.
option(SIBILOR_ENTETES_PRECOMPILEES "Parse the framework's headers once per build" ON)
set(SIBILOR_ENTETES_JUCE
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>)

function(sibilor_entetes_juce_de cible donneur)
    if(NOT SIBILOR_ENTETES_PRECOMPILEES)
        return()
    endif()
    # ccache reads the precompiled header through the preprocessor's output.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${cible} PRIVATE -fpch-preprocess)
    endif()
    if(cible STREQUAL donneur)
        target_precompile_headers(${cible} PRIVATE ${SIBILOR_ENTETES_JUCE})
        # A header is used only where it was made with the same dialect: -Wpedantic
        # changes GCC's predefined macros. Our files get the warnings one by one
        # (sibilor_avertissements), so the header made for them gets them too.
        get_target_property(dossier_binaire ${cible} BINARY_DIR)
        set_source_files_properties("${dossier_binaire}/CMakeFiles/${cible}.dir/cmake_pch.hxx.cxx"
            TARGET_DIRECTORY ${cible} PROPERTIES COMPILE_OPTIONS "${SIBILOR_AVERTISSEMENTS}")
    else()
        target_precompile_headers(${cible} REUSE_FROM ${donneur})
        # The donor is a library, compiled as position-independent code; a header is
        # used only by code of the same kind, so programs are compiled so too (the
        # last of -fPIE and -fPIC wins). Windows' code is all of one kind.
        get_target_property(genre ${cible} TYPE)
        if(genre STREQUAL "EXECUTABLE" AND NOT WIN32)
            target_compile_options(${cible} PRIVATE -fPIC)
        endif()
    endif()
endfunction()

# The framework's module sources set their own configuration before they include
# its headers: they must not start from the precompiled ones.
function(sibilor_modules_juce_sans_entetes_precompilees)
    get_target_property(modules_juce juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB sources_modules "${modules_juce}/*/*.cpp")
    set_source_files_properties(${sources_modules} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
