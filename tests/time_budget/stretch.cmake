# Read by CTest when it runs: every time-out is multiplied by the factor in
# KESTRUM_TEST_TIME_SCALE (a whole or decimal number of at least 1; anything
# else counts as 1), so that a loaded machine gets a longer budget while a
# hang still names its case.
set(kestrum_scale_hundredths 100)
if("$ENV{KESTRUM_TEST_TIME_SCALE}" MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    set(kestrum_whole ${CMAKE_MATCH_1})
    string(SUBSTRING "${CMAKE_MATCH_3}00" 0 2 kestrum_fraction)
    math(EXPR kestrum_h "${kestrum_whole} * 100 + 1${kestrum_fraction} - 100")
    if(kestrum_h GREATER 100 AND kestrum_whole LESS 1000)
        set(kestrum_scale_hundredths ${kestrum_h})
    endif()
endif()
macro(kestrum_stretch test seconds)
    if(NOT kestrum_scale_hundredths EQUAL 100)
        math(EXPR kestrum_t "(${seconds} * ${kestrum_scale_hundredths} + 99) / 100")
        set_tests_properties("${test}" PROPERTIES TIMEOUT ${kestrum_t})
    endif()
endmacro()
