# Fails when an include line or a link breaks the folders' layering
# (cmake/layers.txt): an include of a layer the folder may not use, a header
# of another folder named bare, a path reaching out with "..", a source in a
# folder the table does not list, a library linking a layer it may not use,
# or a library linking a library whose headers it never includes.
#
#   cmake -DROOT=<source tree> [-DLAYERS=<file>] [-DLINKS=<file>] [-DSKIP=<regex>]
#         -P layer_check.cmake
#
# LINKS lists the project's libraries and their links, one per line:
# "<library> <folder> <linked library> <its folder>" or "<library> <folder>"
# for a library that links no other, each folder one of the library's sources
# or below it; the build writes it (layer_links.txt).
#
# Every include is found wherever it stands: after a comment on the same line,
# after a bracket or a quote that CMake's list handling would take for its
# own, with angle brackets or quotes. Text that only looks like an include
# inside a comment or a string is checked too: nothing can hide one.
cmake_minimum_required(VERSION 3.16)
if(NOT ROOT)
    message(FATAL_ERROR "layer check: ROOT is not set")
endif()
if(NOT LAYERS)
    set(LAYERS ${ROOT}/cmake/layers.txt)
endif()

file(STRINGS ${LAYERS} layer_lines)
set(folders)
foreach(line IN LISTS layer_lines)
    if(line MATCHES "^[ \t]*(#|$)")
        continue()
    endif()
    if(NOT line MATCHES "^([^: \t]+)[ \t]*:(.*)$")
        message(FATAL_ERROR "layer check: unreadable line in ${LAYERS}: ${line}")
    endif()
    set(folder ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" deps)
    separate_arguments(deps)
    list(APPEND folders ${folder})
    string(MAKE_C_IDENTIFIER ${folder} id)
    set(direct_${id} ${deps})
endforeach()

# What each folder may reach: its arrows followed to the end.
foreach(folder IN LISTS folders)
    string(MAKE_C_IDENTIFIER ${folder} id)
    set(todo ${direct_${id}})
    set(seen)
    while(todo)
        list(POP_FRONT todo dep)
        if(NOT dep IN_LIST seen)
            list(APPEND seen ${dep})
            string(MAKE_C_IDENTIFIER ${dep} dep_id)
            list(APPEND todo ${direct_${dep_id}})
        endif()
    endwhile()
    set(allowed_${id} ${seen})
endforeach()

# May folder `from` use layer `to`?
function(may_use from to out)
    string(MAKE_C_IDENTIFIER ${from} id)
    if(to STREQUAL from OR "*" IN_LIST allowed_${id} OR to IN_LIST allowed_${id})
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The layer an include names (without its < > or quotes), or nothing for a
# name of no layer. Quotes and angle brackets name the same layers.
function(layer_of name out)
    set(layer "")
    if(name MATCHES "^(vyrn|quelt)/")
        set(layer libs/${CMAKE_MATCH_1})
    elseif(name MATCHES "^(model|link|provisioning)/")
        set(layer src/${CMAKE_MATCH_1})
    elseif(name MATCHES "^sshclient/")
        set(layer sshclient)
    elseif(name MATCHES "^ui/([a-z_]+)/")
        set(layer ui/${CMAKE_MATCH_1})
    elseif(name MATCHES "^sim/")
        set(layer tools/sim)
    elseif(name MATCHES "^support/")
        set(layer tests)
    endif()
    set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The listed folder a path (relative to ROOT) lies in: the longest listed
# prefix, or nothing.
function(folder_of rel out)
    set(best "")
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}" n)
        string(LENGTH "${best}" b)
        if(rel MATCHES "^${folder}/" AND n GREATER b)
            set(best ${folder})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(faults 0)
set(checked 0)
macro(fault text)
    message("${text}")
    math(EXPR faults "${faults} + 1")
endmacro()

# Every source of the tree, build folders and hidden folders aside (a build
# folder is one that holds a CMakeCache.txt).
file(GLOB top LIST_DIRECTORIES true ${ROOT}/*)
set(sources)
foreach(entry IN LISTS top)
    get_filename_component(name ${entry} NAME)
    if(name MATCHES "^\\." OR EXISTS ${entry}/CMakeCache.txt)
        continue()
    endif()
    if(IS_DIRECTORY ${entry})
        file(GLOB_RECURSE found ${entry}/*.cpp ${entry}/*.h ${entry}/*.ui)
        list(APPEND sources ${found})
    elseif(name MATCHES "\\.(cpp|h|ui)$")
        list(APPEND sources ${entry})
    endif()
endforeach()

foreach(source IN LISTS sources)
    file(RELATIVE_PATH rel ${ROOT} ${source})
    if(SKIP AND rel MATCHES "${SKIP}")
        continue()
    endif()
    folder_of(${rel} folder)
    if(NOT folder)
        get_filename_component(dir ${rel} DIRECTORY)
        fault("${rel}: its folder ${dir} is not listed in layers.txt")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    string(MAKE_C_IDENTIFIER ${folder} id)
    get_filename_component(dir ${source} DIRECTORY)

    # The whole text: continued lines joined, and the characters that CMake's
    # lists treat specially made harmless, so that every line is seen.
    file(READ ${source} text)
    string(REPLACE "\\\n" "" text "${text}")
    string(REGEX REPLACE "[][;\\]" "_" text "${text}")
    string(REGEX MATCHALL "#[ \t]*include[ \t]*(<[^>\n]*>|\"[^\"\n]*\")" includes "${text}")
    string(REGEX MATCHALL "<header>[^<\n]+</header>" headers "${text}")
    foreach(h IN LISTS headers)
        string(REGEX REPLACE "^<header>(.*)</header>$" "#include \"\\1\"" h "${h}")
        list(APPEND includes "${h}")
    endforeach()

    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#[ \t]*include[ \t]*" "" include "${line}")
        string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" name "${include}")
        layer_of("${name}" layer)
        if(name MATCHES "(^|/)\\.\\./")
            fault("${rel}: ${include}: reaches out of its folder by a relative path")
        elseif(layer)
            set(used_${id} ${used_${id}} ${layer})
            may_use(${folder} ${layer} ok)
            if(NOT ok)
                fault("${rel}: ${include}: ${folder} may not include ${layer}")
            endif()
        elseif(include MATCHES "^\"")
            # Not a layer: it must be the folder's own (beside the file or
            # under the folder's root), or a file the build generates.
            get_filename_component(base ${name} NAME)
            if(NOT EXISTS ${dir}/${name} AND NOT EXISTS ${ROOT}/${folder}/${name}
               AND NOT base MATCHES "^(ui_.*\\.h|moc_.*\\.cpp|.*\\.moc)$")
                fault("${rel}: ${include}: names a header of another folder bare; name its layer")
            endif()
        endif()
    endforeach()
endforeach()
if(SHOW_USES)
    foreach(folder IN LISTS folders)
        string(MAKE_C_IDENTIFIER ${folder} id)
        if(used_${id})
            list(REMOVE_DUPLICATES used_${id})
            list(REMOVE_ITEM used_${id} ${folder})
        endif()
        message("${folder} includes: ${used_${id}}")
    endforeach()
endif()

# Links: each must be an arrow of the table, and a library links only the
# libraries whose headers its folder includes; one it reaches only through
# another comes with that one.
set(links 0)
if(LINKS)
    file(STRINGS ${LINKS} link_lines)
    foreach(line IN LISTS link_lines)
        if(line MATCHES "^[ \t]*(#|$)")
            continue()
        endif()
        separate_arguments(parts UNIX_COMMAND "${line}")
        list(LENGTH parts n)
        if(n EQUAL 2)
            continue()
        endif()
        if(NOT n EQUAL 4)
            message(FATAL_ERROR "layer check: unreadable line in ${LINKS}: ${line}")
        endif()
        list(GET parts 0 lib)
        list(GET parts 1 folder)
        list(GET parts 2 dep)
        list(GET parts 3 dep_folder)
        math(EXPR links "${links} + 1")
        # The folders of the sources, as the layers that hold them.
        folder_of("${folder}/" layer)
        folder_of("${dep_folder}/" dep_layer)
        if(NOT layer OR NOT dep_layer)
            fault("${lib} links ${dep}: a folder of theirs is not listed in layers.txt")
            continue()
        endif()
        set(folder ${layer})
        set(dep_folder ${dep_layer})
        if(dep_folder STREQUAL folder)
            continue()
        endif()
        may_use(${folder} ${dep_folder} ok)
        string(MAKE_C_IDENTIFIER ${folder} id)
        if(NOT ok)
            fault("${lib} links ${dep}: ${folder} may not use ${dep_folder}")
        elseif(NOT dep_folder IN_LIST used_${id})
            fault("${lib} links ${dep} but ${folder} includes nothing of ${dep_folder}")
        endif()
    endforeach()
endif()

if(faults GREATER 0)
    message(FATAL_ERROR "layer check: ${faults} wrong include(s) or link(s) in ${checked} files and ${links} links")
endif()
message("layer check: ${checked} files and ${links} links, every include and link within its layers")
