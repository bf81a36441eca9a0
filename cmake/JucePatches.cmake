# A JUCE tree without the project's own fixes builds a plug-in that a damaged
# state chunk or a careless host can crash. The fixes are the patch files in
# patches/juce, applied in the order of their names with patch -p1 at fuzz 0
# (the text before a patch's first "---" line, its "Reason:", is patch's to
# skip).
#
# Whether a tree holds them is told by its content alone. The files the
# patches change are copied into a scratch folder and the patches are taken
# out of the copy again, last first, with patch -R at fuzz 0: that succeeds for
# a patch only when every line its hunks leave, the added lines and their
# context alike, stands in the copy as the hunk has it. patch runs with -f, so
# a hunk that is not applied counts as failed, never as a patch that looks
# reversed and is applied forwards instead. A patch taken out must also come
# back: applied again to its files as they came out, it gives them as they
# were, so its hunks stand where patch puts them and not at another place
# that happens to hold the same text.
#
# Script mode, the check configuring makes:
#   cmake -DJUCE_DIR=<tree> -DPATCH_DIR=patches/juce -P cmake/JucePatches.cmake
# refuses the tree as configuring does, printing the commands that fix it.

# The project's policies also in script mode (include() keeps them to this file).
cmake_policy(VERSION 3.22)

# Reads every patch in patch_dir. Sets VORNCLAMP_JUCE_PATCHES to their ids
# (1, 2, ... in the order they apply) and for each id <i>
#   VORNCLAMP_JUCE_PATCH_<i>_PATH     the patch file
#   VORNCLAMP_JUCE_PATCH_<i>_NAME     its file name
#   VORNCLAMP_JUCE_PATCH_<i>_FILES    the files it changes, relative to the tree
#   VORNCLAMP_JUCE_PATCH_<i>_CREATED  those of them it creates
function(vornclamp_read_juce_patches patch_dir)
    get_filename_component(patch_dir "${patch_dir}" ABSOLUTE)
    file(GLOB patches "${patch_dir}/*.patch")
    if(NOT patches)
        message(FATAL_ERROR "No fixes to the framework (*.patch) in ${patch_dir}")
    endif()
    list(SORT patches)
    set(ids "")
    set(i 0)
    foreach(patch IN LISTS patches)
        math(EXPR i "${i} + 1")
        list(APPEND ids ${i})
        get_filename_component(name "${patch}" NAME)
        file(READ "${patch}" text)
        string(REPLACE ";" "," text "${text}")
        string(REGEX MATCHALL "\n--- [^\n]*\n\\+\\+\\+ [^\t\r\n]+" targets "\n${text}")
        set(files "")
        set(created "")
        foreach(target IN LISTS targets)
            # As -p1 reads it: without its first folder (a/ or b/). A file
            # the patch deletes is not looked for.
            if(NOT target MATCHES "\n\\+\\+\\+ /dev/null$"
               AND target MATCHES "\n\\+\\+\\+ [^/]*/(.+)$")
                set(file "${CMAKE_MATCH_1}")
                list(APPEND files "${file}")
                if(target MATCHES "^\n--- /dev/null[\t\r\n]")
                    list(APPEND created "${file}")
                endif()
            endif()
        endforeach()
        list(REMOVE_DUPLICATES files)
        set(VORNCLAMP_JUCE_PATCH_${i}_PATH "${patch}" PARENT_SCOPE)
        set(VORNCLAMP_JUCE_PATCH_${i}_NAME "${name}" PARENT_SCOPE)
        set(VORNCLAMP_JUCE_PATCH_${i}_FILES "${files}" PARENT_SCOPE)
        set(VORNCLAMP_JUCE_PATCH_${i}_CREATED "${created}" PARENT_SCOPE)
    endforeach()
    set(VORNCLAMP_JUCE_PATCHES "${ids}" PARENT_SCOPE)
endfunction()

# Finds GNU patch (Debian's package patch) as VORNCLAMP_PATCH_PROGRAM, or
# stops: the check cannot be made without it.
function(_vornclamp_require_patch_program)
    find_program(VORNCLAMP_PATCH_PROGRAM patch)
    set(version "")
    if(VORNCLAMP_PATCH_PROGRAM)
        execute_process(COMMAND "${VORNCLAMP_PATCH_PROGRAM}" --version
            OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE result)
    endif()
    if(NOT version MATCHES "GNU patch")
        get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
        if(VORNCLAMP_PATCH_PROGRAM)
            set(found "${VORNCLAMP_PATCH_PROGRAM} is not it")
        else()
            set(found "no patch program is found")
        endif()
        message(FATAL_ERROR
            "Checking the framework's fixes needs GNU patch, and ${found}. "
            "Install Debian's package patch:\n"
            "  sudo apt-get install patch\n"
            "(bash \"${root}/scripts/setup.sh\" installs it with the rest.)")
    endif()
    set(VORNCLAMP_PATCH_PROGRAM "${VORNCLAMP_PATCH_PROGRAM}" PARENT_SCOPE)
endfunction()

# Runs patch on the tree at dir with the given options besides those every
# run takes: exactly (fuzz 0), asking nothing, leaving no backups or rejects.
# Sets problems to what it says when it fails, a line a problem, and to ""
# when it succeeds.
function(_vornclamp_run_patch problems dir patch)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C
                "${VORNCLAMP_PATCH_PROGRAM}" ${ARGN} -p1 -f --fuzz=0 --no-backup-if-mismatch
                --reject-file=- --read-only=ignore -d "${dir}" -i "${patch}"
        INPUT_FILE /dev/null
        OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
    if(result EQUAL 0)
        set(${problems} "" PARENT_SCOPE)
        return()
    endif()
    string(REPLACE ";" "," output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(file "")
    set(found "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^patching file (.*)$")
            set(file "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^Hunk #([0-9]+) FAILED at ([0-9]+)")
            list(APPEND found "hunk ${CMAKE_MATCH_1} of ${file} (about line ${CMAKE_MATCH_2}) is not there as the patch leaves it")
        elseif(NOT line STREQUAL ""
               AND NOT line MATCHES "^Hunk #[0-9]+ succeeded"
               AND NOT line MATCHES "^[0-9]+ out of [0-9]+ hunks? FAILED")
            list(APPEND found "${line}")
        endif()
    endforeach()
    if(NOT found)
        set(found "patch ended with ${result}")
    endif()
    set(${problems} "${found}" PARENT_SCOPE)
endfunction()

# Copies those of the files that are there (a patch taken out removes the
# files it creates).
function(_vornclamp_copy_files from to files)
    file(MAKE_DIRECTORY "${to}")
    foreach(file IN LISTS files)
        if(NOT EXISTS "${from}/${file}")
            continue()
        endif()
        get_filename_component(dir "${to}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${dir}")
        file(COPY_FILE "${from}/${file}" "${to}/${file}")
    endforeach()
endfunction()

# Takes the patches out of a copy of the tree at juce_dir, last first, in the
# scratch folder (see the top of this file). Sets failed to the id of the
# first patch that does not come out, or to "" when every one does, and
# problems to what is wrong with it.
function(vornclamp_find_missing_juce_patch failed problems juce_dir patch_dir scratch)
    get_filename_component(juce_dir "${juce_dir}" ABSOLUTE)
    vornclamp_read_juce_patches("${patch_dir}")
    _vornclamp_require_patch_program()

    set(all_files "")
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        foreach(file IN LISTS VORNCLAMP_JUCE_PATCH_${i}_FILES)
            if(EXISTS "${juce_dir}/${file}")
                list(APPEND all_files "${file}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES all_files)
    file(REMOVE_RECURSE "${scratch}")
    _vornclamp_copy_files("${juce_dir}" "${scratch}/tree" "${all_files}")

    set(ids "${VORNCLAMP_JUCE_PATCHES}")
    list(REVERSE ids)
    set(first_failed "")
    set(found "")
    foreach(i IN LISTS ids)
        set(p VORNCLAMP_JUCE_PATCH_${i})
        foreach(file IN LISTS ${p}_FILES)
            if(NOT EXISTS "${juce_dir}/${file}")
                list(APPEND found "${file} is not in the tree")
            endif()
        endforeach()
        if(NOT found)
            file(REMOVE_RECURSE "${scratch}/before")
            _vornclamp_copy_files("${scratch}/tree" "${scratch}/before" "${${p}_FILES}")
            _vornclamp_run_patch(found "${scratch}/tree" "${${p}_PATH}" -R)
        endif()
        if(NOT found)
            file(REMOVE_RECURSE "${scratch}/redo")
            _vornclamp_copy_files("${scratch}/tree" "${scratch}/redo" "${${p}_FILES}")
            _vornclamp_run_patch(found "${scratch}/redo" "${${p}_PATH}")
            if(NOT found)
                foreach(file IN LISTS ${p}_FILES)
                    set(was "")
                    set(is "")
                    if(EXISTS "${scratch}/before/${file}")
                        file(SHA256 "${scratch}/before/${file}" was)
                    endif()
                    if(EXISTS "${scratch}/redo/${file}")
                        file(SHA256 "${scratch}/redo/${file}" is)
                    endif()
                    if(NOT was STREQUAL is)
                        list(APPEND found "${file}: applied again to what it leaves, it gives another text (a hunk stands elsewhere than patch puts it)")
                    endif()
                endforeach()
            else()
                list(TRANSFORM found PREPEND "applied again to what it leaves: ")
            endif()
        endif()
        if(found)
            set(first_failed ${i})
            break()
        endif()
    endforeach()
    file(REMOVE_RECURSE "${scratch}")
    set(${failed} "${first_failed}" PARENT_SCOPE)
    set(${problems} "${found}" PARENT_SCOPE)
endfunction()

# Refuses a tree that does not hold every hunk of every patch, with the
# commands that fix it: scripts/setup.sh for the tree it unpacks into
# third_party/juce, the restoring and patch commands for any other.
function(vornclamp_require_juce_patches juce_dir patch_dir)
    get_filename_component(juce_dir "${juce_dir}" ABSOLUTE)
    get_filename_component(patch_dir "${patch_dir}" ABSOLUTE)
    get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
    if(CMAKE_SCRIPT_MODE_FILE)
        if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
            set(base "$ENV{TMPDIR}")
        else()
            set(base "/tmp")
        endif()
        string(RANDOM LENGTH 12 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
        set(scratch "${base}/vornclamp-juce-patches-${tag}")
    else()
        set(scratch "${CMAKE_BINARY_DIR}/CMakeFiles/vornclamp-juce-patches")
    endif()
    vornclamp_find_missing_juce_patch(failed problems "${juce_dir}" "${patch_dir}" "${scratch}")
    vornclamp_read_juce_patches("${patch_dir}")

    set(all_files "")
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        list(APPEND all_files ${VORNCLAMP_JUCE_PATCH_${i}_FILES})
    endforeach()
    list(REMOVE_DUPLICATES all_files)
    # Configuring again checks again, after a patch, the set of patches or a
    # patched file changed.
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set(depends "${patch_dir}")
        foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
            list(APPEND depends "${VORNCLAMP_JUCE_PATCH_${i}_PATH}")
        endforeach()
        foreach(file IN LISTS all_files)
            if(EXISTS "${juce_dir}/${file}")
                list(APPEND depends "${juce_dir}/${file}")
            endif()
        endforeach()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${depends})
    endif()
    if(failed STREQUAL "")
        return()
    endif()

    list(TRANSFORM problems PREPEND "    ")
    list(JOIN problems "\n" problems)
    string(CONCAT report
        "The JUCE tree at ${juce_dir} does not hold the project's fixes to the framework as ${patch_dir} has them.\n"
        "Taken out of a copy of the tree with patch -R, last first, the first that does not come out cleanly is\n"
        "  ${VORNCLAMP_JUCE_PATCH_${failed}_NAME}:\n${problems}\n"
        "(the patches after it are in place; those before it are not looked at).\n")

    set(bundled FALSE)
    if(EXISTS "${root}/third_party/juce" AND EXISTS "${juce_dir}")
        file(REAL_PATH "${root}/third_party/juce" bundled_dir)
        file(REAL_PATH "${juce_dir}" given_dir)
        if(bundled_dir STREQUAL given_dir)
            set(bundled TRUE)
        endif()
    endif()
    if(bundled)
        message(FATAL_ERROR "${report}"
            "Setup unpacks the tree again from the framework's source package and applies every fix:\n"
            "  bash \"${root}/scripts/setup.sh\"")
    endif()

    set(created "")
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        list(APPEND created ${VORNCLAMP_JUCE_PATCH_${i}_CREATED})
    endforeach()
    set(restored "${all_files}")
    set(how "Restore the files the fixes change (the git command below, or from your JUCE sources)")
    if(created)
        list(REMOVE_ITEM restored ${created})
        string(APPEND how ", remove those they create")
    endif()
    set(commands "")
    if(restored)
        list(JOIN restored " " files)
        string(APPEND commands "  git -C \"${juce_dir}\" checkout -- ${files}\n")
    endif()
    if(created)
        list(REMOVE_DUPLICATES created)
        list(JOIN created " " files)
        string(APPEND commands "  (cd \"${juce_dir}\" && rm -f -- ${files})\n")
    endif()
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        string(APPEND commands "  patch -p1 -d \"${juce_dir}\" -i \"${VORNCLAMP_JUCE_PATCH_${i}_PATH}\"\n")
    endforeach()
    message(FATAL_ERROR "${report}"
        "${how} and apply every fix again, in this order:\n${commands}"
        "(scripts/setup.sh does this for the tree it unpacks into third_party/juce.)")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT DEFINED JUCE_DIR OR NOT DEFINED PATCH_DIR)
        message(FATAL_ERROR "Usage: cmake -DJUCE_DIR=<tree> -DPATCH_DIR=<patches> -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    vornclamp_require_juce_patches("${JUCE_DIR}" "${PATCH_DIR}")
endif()
