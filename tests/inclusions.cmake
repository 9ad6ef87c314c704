# Checks that the includes of source/ go down the floors and never in a circle:
#   cmake -DSOURCES=<checkout>/source -P inclusions.cmake
# A folder may include itself and the folders listed after it. A new folder of source/
# fails until it is given its floor here.
cmake_minimum_required(VERSION 3.22)

set(etages hote editor processor autoreglage parametres reseau theme dsp commun)

file(GLOB dossiers LIST_DIRECTORIES true RELATIVE ${SOURCES} ${SOURCES}/*)
set(fautes "")
foreach(dossier ${dossiers})
    if(NOT IS_DIRECTORY ${SOURCES}/${dossier})
        continue()
    endif()
    list(FIND etages ${dossier} rang)
    if(rang EQUAL -1)
        string(APPEND fautes "source/${dossier} has no floor in ${CMAKE_CURRENT_LIST_FILE}\n")
        continue()
    endif()
    list(SUBLIST etages ${rang} -1 permis)
    file(GLOB fichiers ${SOURCES}/${dossier}/*.cpp ${SOURCES}/${dossier}/*.h)
    foreach(fichier ${fichiers})
        file(STRINGS ${fichier} lignes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
        foreach(ligne ${lignes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" cible "${ligne}")
            if(NOT cible IN_LIST permis)
                file(RELATIVE_PATH nom ${SOURCES}/.. ${fichier})
                string(APPEND fautes "${nom} includes ${cible}/, which is not below ${dossier}/\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(fautes)
    message(FATAL_ERROR "Includes that go up:\n${fautes}")
endif()
