# The check of the framework's fixes (cmake/JucePatches.cmake) against a copy
# of the files the patches change, taken from the configured JUCE tree and
# altered as one case of the table says:
#   cmake -DCASE=<case> -DJUCE_DIR=<patched tree> -DPATCH_DIR=<patches>
#         -DWORK_DIR=<scratch folder> [-DPATCH_PROGRAM=<patch>] -P juce-patch-check.cmake
cmake_minimum_required(VERSION 3.22)

# case        patch altered   what is done to the copy                state the check finds
#   whole        -            nothing                                 every patch in-place
#   reversed     last         the patch taken out with patch -R      missing
#   restamped    first        its first marker given another stamp   other
#   unstamped    last         its markers' stamps taken out          other (an older revision)
set(table
    "whole      -     in-place"
    "reversed   last  missing"
    "restamped  first other"
    "unstamped  last  other")

set(module "${CMAKE_CURRENT_LIST_DIR}/../cmake/JucePatches.cmake")
include("${module}")

set(row "")
foreach(entry IN LISTS table)
    separate_arguments(entry UNIX_COMMAND "${entry}")
    list(GET entry 0 name)
    if(name STREQUAL CASE)
        set(row "${entry}")
    endif()
endforeach()
if(NOT row)
    message(FATAL_ERROR "No case \"${CASE}\" in the table")
endif()
list(GET row 1 aim)
list(GET row 2 expected)

vornclamp_read_juce_patches("${PATCH_DIR}")
vornclamp_juce_patched_files(files "${PATCH_DIR}")
if(aim STREQUAL "first")
    list(GET VORNCLAMP_JUCE_PATCHES 0 target)
else()
    list(GET VORNCLAMP_JUCE_PATCHES -1 target)
endif()
set(t VORNCLAMP_JUCE_PATCH_${target})
set(marker "${VORNCLAMP_JUCE_PATCH_PREFIX}${${t}_MARKER}")

set(tree "${WORK_DIR}/juce")
file(REMOVE_RECURSE "${WORK_DIR}")
foreach(file IN LISTS files)
    get_filename_component(dir "${tree}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${JUCE_DIR}/${file}" "${tree}/${file}")
endforeach()

if(CASE STREQUAL "reversed")
    if(NOT PATCH_PROGRAM)
        message(FATAL_ERROR "The case \"reversed\" needs PATCH_PROGRAM")
    endif()
    execute_process(COMMAND "${PATCH_PROGRAM}" -s -R -p1 -d "${tree}" -i "${${t}_PATH}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${${t}_NAME} does not come out of the copy with patch -R")
    endif()
elseif(CASE STREQUAL "restamped" OR CASE STREQUAL "unstamped")
    set(other_stamp "000000000000")
    if(${t}_STAMP STREQUAL other_stamp)
        set(other_stamp "ffffffffffff")
    endif()
    foreach(file IN LISTS ${t}_MARKED)
        vornclamp_read_file_exactly(text "${tree}/${file}")
        if(CASE STREQUAL "unstamped")
            string(REPLACE "${marker} ${${t}_STAMP}" "${marker}" text "${text}")
        else()
            string(FIND "${text}" "${marker} ${${t}_STAMP}" at)
            if(at LESS 0)
                message(FATAL_ERROR "${file} in the copy has no \"${marker} ${${t}_STAMP}\"")
            endif()
            string(LENGTH "${marker} " skip)
            math(EXPR at "${at} + ${skip}")
            string(SUBSTRING "${text}" 0 ${at} before)
            math(EXPR at "${at} + 12")
            string(SUBSTRING "${text}" ${at} -1 after)
            set(text "${before}${other_stamp}${after}")
        endif()
        file(WRITE "${tree}/${file}" "${text}")
        if(CASE STREQUAL "restamped")
            break()
        endif()
    endforeach()
endif()

# What the status mode finds: the altered patch as the table says, the others in place.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -DJUCE_DIR=${tree} -DPATCH_DIR=${PATCH_DIR} -DMODE=status -P "${module}"
    OUTPUT_VARIABLE states ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The status mode failed:\n${errors}")
endif()
set(failures "")
foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
    set(want in-place)
    if(i EQUAL target)
        set(want "${expected}")
    endif()
    string(FIND "${states}" "-- ${want} ${VORNCLAMP_JUCE_PATCH_${i}_NAME}" at)
    if(at LESS 0)
        string(APPEND failures "  ${VORNCLAMP_JUCE_PATCH_${i}_NAME} is not found ${want}\n")
    endif()
endforeach()

# What configuring would say.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -DJUCE_DIR=${tree} -DPATCH_DIR=${PATCH_DIR} -P "${module}"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
set(expect_lines "")
if(expected STREQUAL "in-place")
    if(NOT result EQUAL 0)
        string(APPEND failures "  the check refuses the copy\n")
    endif()
else()
    if(result EQUAL 0)
        string(APPEND failures "  the check accepts the copy\n")
    endif()
    if(expected STREQUAL "missing")
        list(APPEND expect_lines "  ${${t}_NAME}: not applied")
    else()
        list(APPEND expect_lines "  ${${t}_NAME}: an older or other revision is applied"
                                 "  git -C \"${tree}\" checkout -- ")
    endif()
    list(APPEND expect_lines "  patch -p1 -d \"${tree}\" < \"${${t}_PATH}\"")
endif()
foreach(line IN LISTS expect_lines)
    string(FIND "${output}" "${line}" at)
    if(at LESS 0)
        string(APPEND failures "  the check does not say: ${line}\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "Case ${CASE} (${${t}_NAME}):\n${failures}Status:\n${states}\nCheck:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
if(CASE STREQUAL "whole")
    message(STATUS "Case ${CASE}: every patch in place, the copy accepted")
else()
    message(STATUS "Case ${CASE}: ${${t}_NAME} found ${expected}, the copy refused")
endif()
