# morvatelle_add_library(<name> [<dependency>...])
#
# Makes the static library morvatelle_<name> from the sources of the current folder (not of its sub-folders).
# Headers are included by their path from the top of the tree.
function(morvatelle_add_library name)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h)
    add_library(morvatelle_${name} STATIC ${sources} CMakeLists.txt)
    target_include_directories(morvatelle_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(morvatelle_${name} PUBLIC ${ARGN})
    # The engine's folders call each other both ways, so the linker has to pass over them several times.
    set_target_properties(morvatelle_${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 6)
    # Otherwise moc does not look at a file that joins the folder after the first build.
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/morvatelle_${name}_autogen/timestamp")
endfunction()
