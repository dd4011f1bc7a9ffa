# The program's own data files are stored enciphered. This is obfuscation only: the key is compiled into every copy of
# the program, so it is no secret and must never protect one.
set(MORVATELLE_RESOURCE_KEY "Morvatelle.data1" CACHE STRING "Key that obfuscates the data files (16 characters)")
set(MORVATELLE_RESOURCE_IV "paint-and-frames" CACHE STRING "Its initialisation vector (16 characters)")

foreach(setting MORVATELLE_RESOURCE_KEY MORVATELLE_RESOURCE_IV)
    string(LENGTH "${${setting}}" length)
    if(NOT length EQUAL 16 OR "${${setting}}" MATCHES "[\"\\]")
        message(FATAL_ERROR "${setting} must be 16 characters long, without quotes or backslashes")
    endif()
endforeach()
configure_file(engine/storage/ResourceKey.h.in engine/storage/ResourceKey.h @ONLY)

add_executable(morvatelle-encipher tools/encipher.cpp engine/storage/EncryptedFile.cpp)
target_include_directories(morvatelle-encipher PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
target_link_libraries(morvatelle-encipher PRIVATE Qt5::Core OpenSSL::Crypto)
set_target_properties(morvatelle-encipher PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tools")

# morvatelle_encipher(<variable> BASE <folder> DESTINATION <folder> FILES <file>...)
#
# Adds rules that encipher each file, named relative to BASE, to the same relative place under DESTINATION, and sets
# the variable to the list of results. Some target of the calling folder has to depend on them.
function(morvatelle_encipher variable)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE;DESTINATION" FILES)
    set(results "")
    foreach(file IN LISTS arg_FILES)
        add_custom_command(
            OUTPUT "${arg_DESTINATION}/${file}"
            COMMAND morvatelle-encipher "${arg_BASE}/${file}" "${arg_DESTINATION}/${file}"
            DEPENDS "${arg_BASE}/${file}" morvatelle-encipher
            COMMENT "Enciphering ${file}"
            VERBATIM)
        list(APPEND results "${arg_DESTINATION}/${file}")
    endforeach()
    set(${variable} "${results}" PARENT_SCOPE)
endfunction()

# morvatelle_add_bundle(<name> LIBRARY <target> PREFIX <resource folder> BASE <folder>
#                       [ENCIPHERED <file>...] [PLAIN <file>...])
#
# Puts the files, named relative to BASE, under ":<PREFIX>/" in every program that links the library. The bundle goes
# onto the link line as an object file: inside a static library the linker would drop it, as nothing refers to it.
function(morvatelle_add_bundle name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBRARY;PREFIX;BASE" "ENCIPHERED;PLAIN")
    set(stem "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    morvatelle_encipher(contents BASE "${arg_BASE}" DESTINATION "${stem}" FILES ${arg_ENCIPHERED})

    set(entries "")
    foreach(file IN LISTS arg_ENCIPHERED)
        string(APPEND entries "<file alias=\"${file}\">${stem}/${file}</file>\n")
    endforeach()
    foreach(file IN LISTS arg_PLAIN)
        string(APPEND entries "<file alias=\"${file}\">${arg_BASE}/${file}</file>\n")
        list(APPEND contents "${arg_BASE}/${file}")
    endforeach()
    file(GENERATE OUTPUT "${stem}.qrc" CONTENT "<RCC><qresource prefix=\"${arg_PREFIX}\">\n${entries}</qresource></RCC>\n")

    add_custom_command(
        OUTPUT "${stem}.cpp"
        COMMAND Qt5::rcc --name ${name} --output "${stem}.cpp" "${stem}.qrc"
        DEPENDS "${stem}.qrc" ${contents}
        COMMENT "Bundling ${name}"
        VERBATIM)
    add_library(morvatelle_${name} OBJECT "${stem}.cpp")
    set_target_properties(morvatelle_${name} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${arg_LIBRARY} INTERFACE $<TARGET_OBJECTS:morvatelle_${name}>)
    add_dependencies(${arg_LIBRARY} morvatelle_${name})
endfunction()
