# The include check run over a small tree of wrong includes under the
# project's own layers: it must fail and name each wrong include, and only
# those.
#   cmake -DSOURCE_DIR=<project> -P expect_faults.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/fixture
            -DLAYERS=${SOURCE_DIR}/cmake/layers.txt -P ${SOURCE_DIR}/cmake/layer_check.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(rc EQUAL 0)
    message(FATAL_ERROR "the check passed a tree of wrong includes")
endif()
foreach(expected
        "ui/widgets/upward.cpp: \"ui/shell/mainwindow.h\": ui/widgets may not include ui/shell"
        "ui/control/bare.cpp: \"mainwindow.h\": names a header of another folder bare"
        "src/link/relative.cpp: \"../model/AxisRecord.h\": reaches out of its folder"
        "layer check: 3 wrong include(s)")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing from the check's report: ${expected}")
    endif()
endforeach()
