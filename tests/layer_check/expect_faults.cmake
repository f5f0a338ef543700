# The include and link check run over a small tree of wrong includes and a
# list of wrong links under the project's own layers: it must fail and name
# each wrong include and link, and only those.
#   cmake -DSOURCE_DIR=<project> -P expect_faults.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/fixture
            -DLAYERS=${SOURCE_DIR}/cmake/layers.txt -DLINKS=${CMAKE_CURRENT_LIST_DIR}/links.txt
            -P ${SOURCE_DIR}/cmake/layer_check.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(rc EQUAL 0)
    message(FATAL_ERROR "the check passed a tree of wrong includes")
endif()
foreach(expected
        # upwards, bare, and out of the folder
        "ui/widgets/upward.cpp: \"ui/shell/mainwindow.h\": ui/widgets may not include ui/shell"
        "ui/control/bare.cpp: \"mainwindow.h\": names a header of another folder bare"
        "src/link/relative.cpp: \"../model/AxisRecord.h\": reaches out of its folder"
        # angle brackets name layers as quotes do
        "src/model/angled.cpp: <link/ScpiClient.h>: src/model may not include src/link"
        "src/model/angled.cpp: <ui/shell/mainwindow.h>: src/model may not include ui/shell"
        # a folder the table does not list
        "extra/stray/orphan.cpp: its folder extra/stray is not listed in layers.txt"
        # behind a [ in the line before, behind a comment
        "src/link/hidden.cpp: \"ui/widgets/plotview.h\": src/link may not include ui/widgets"
        "src/link/hidden.cpp: \"ui/tools/gearcalc.h\": src/link may not include ui/tools"
        # links upwards, and links to what the folder never includes
        "kestrum_link links kestrum_ui_shell: src/link may not use ui/shell"
        "kestrum_ui_widgets links kestrum_link but ui/widgets includes nothing of src/link"
        "layer check: 10 wrong include(s) or link(s)")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing from the check's report: ${expected}")
    endif()
endforeach()
