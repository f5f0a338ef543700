# Every public header of a library must compile on its own, with nothing but
# the library's own usage requirements: one generated source per header, all
# built as part of the normal build.
#
# kestrum_header_check(<library> <header folder> [PREAMBLE <text>])
# PREAMBLE is put at the top of every generated source (for checks of what
# the library must not see).
function(kestrum_header_check lib dir)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PREAMBLE" "")
    get_filename_component(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${base}/*.h)
    set(sources)
    foreach(header IN LISTS headers)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
        string(MAKE_C_IDENTIFIER ${rel} id)
        set(out ${CMAKE_CURRENT_BINARY_DIR}/header_check/${lib}/${id}.cpp)
        # Written only when changed, so that a new configure rebuilds nothing.
        file(CONFIGURE OUTPUT ${out}
             CONTENT "${arg_PREAMBLE}\n#include \"${header}\"\n#include \"${header}\"\n" @ONLY)
        list(APPEND sources ${out})
    endforeach()
    add_library(header_check_${lib} OBJECT ${sources})
    set_target_properties(header_check_${lib} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_compile_options(header_check_${lib} PRIVATE ${KESTRUM_WARNINGS})
    target_link_libraries(header_check_${lib} PRIVATE ${lib})
endfunction()
