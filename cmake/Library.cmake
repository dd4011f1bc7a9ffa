# morvatelle_add_library(<name> [<dependency>...])
#
# Makes the static library morvatelle_<name> from the sources of the current folder (not of its sub-folders).
# Headers are included by their path from the top of the tree. A library links only the layers below its own
# (scripts/check-layers.py keeps the includes to that), so the linker passes over them once.
function(morvatelle_add_library name)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h)
    # A program's entry point stays out of the library that tests link too.
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(morvatelle_${name} STATIC ${sources} CMakeLists.txt)
    target_include_directories(morvatelle_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(morvatelle_${name} PUBLIC ${ARGN})
    # Otherwise moc does not look at a file that joins the folder after the first build.
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/morvatelle_${name}_autogen/timestamp")
endfunction()
