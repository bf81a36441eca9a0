# A JUCE tree without the project's own fixes builds a plug-in that a damaged
# state chunk or a careless host can crash. The fixes are the patch files in
# patches/juce, applied in the order of their names.
#
# Each patch file starts with a "Reason:" line and a line
#   Marker: <file> vornclamp-patch: <name> <stamp>
# and every line it adds that carries "vornclamp-patch: <name>" carries the
# same stamp after it. The stamp is the first 12 hex digits of the SHA-256 of
# the patch file's text with its stamps taken out (and carriage returns, so a
# checkout with Windows line ends stamps alike): a patch whose content changes
# gets a new stamp, and a tree that holds an older revision of it carries the
# old one. After editing a patch, scripts/stamp-patches.sh writes the new
# stamps; they go only on the "Marker:" line and on added ('+') lines, so the
# patch still applies.
#
# For a given tree each patch is
#   in-place  every file it marks carries its marker with the current stamp,
#             and no other revision of it;
#   missing   none of those files carries its marker;
#   other     a file carries its marker with another stamp or none (an older
#             or another revision), only some of its files carry it, or a file
#             it changes carries the marker of a fix that no patch adds any more
#             (a patch since removed or renamed).
#
# Script mode:
#   cmake -DJUCE_DIR=... -DPATCH_DIR=... -P cmake/JucePatches.cmake
#       refuses the tree as configuring does, printing the commands that fix it
#   ... -DMODE=status      one line "-- <state> <patch file name> <detail>" a
#                          patch, for scripts/setup.sh
#   cmake -DPATCH_DIR=... -DMODE=stamp -P ...         rewrites the stamps
#   cmake -DPATCH_DIR=... -DMODE=check-stamps -P ...  fails when a stamp is not
#                                                     the one the content has

# The project's policies also in script mode (include() keeps them to this file).
cmake_policy(VERSION 3.22)

set(VORNCLAMP_JUCE_PATCH_PREFIX "vornclamp-patch: ")
string(REPEAT "[0-9a-f]" 12 _vornclamp_stamp_re)
# What may follow a marker's name or its stamp on the line.
set(_vornclamp_end_re "[^A-Za-z0-9_-]")

# Replaces, in text seen as lines, a regular expression that begins with "\n"
# (the line's start) and ends with one character (what follows a marker, at
# worst the line's end). Each line is seen with a newline of its own on either
# side, so neighbouring lines can both match.
function(_vornclamp_replace_in_lines out regex replacement text)
    string(REPLACE "\n" "\n\n" lines "${text}")
    string(REGEX REPLACE "${regex}" "${replacement}" lines "\n${lines}\n")
    string(LENGTH "${lines}" length)
    math(EXPR length "${length} - 2")
    string(SUBSTRING "${lines}" 1 ${length} lines)
    string(REPLACE "\n\n" "\n" lines "${lines}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The patch's text without the stamps after its own marker on the "Marker:"
# line and on added lines.
function(_vornclamp_unstamped out text name)
    _vornclamp_replace_in_lines(text
        "(\n(\\+|Marker: )[^\n]*${VORNCLAMP_JUCE_PATCH_PREFIX}${name}) ${_vornclamp_stamp_re}(${_vornclamp_end_re})"
        "\\1\\3" "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A file's text byte for byte: file(READ) drops the carriage return of every
# CRLF, and the framework's sources (so the patches' hunks) end their lines so.
function(vornclamp_read_file_exactly out path)
    foreach(code RANGE 1 255)
        math(EXPR pair "${code} + 256" OUTPUT_FORMAT HEXADECIMAL)
        string(SUBSTRING "${pair}" 3 2 pair)
        string(TOLOWER "${pair}" pair)
        string(ASCII ${code} byte_${pair})
    endforeach()
    file(READ "${path}" hex HEX)
    string(REGEX MATCHALL "[0-9a-f][0-9a-f]" pairs "${hex}")
    set(text "")
    foreach(pair IN LISTS pairs)
        string(APPEND text "${byte_${pair}}")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_vornclamp_stamp_of out unstamped_text)
    string(REPLACE "\r" "" text "${unstamped_text}")
    string(SHA256 hash "${text}")
    string(SUBSTRING "${hash}" 0 12 hash)
    set(${out} "${hash}" PARENT_SCOPE)
endfunction()

# Reads every patch in patch_dir. Sets VORNCLAMP_JUCE_PATCHES to their ids
# (1, 2, ... in the order they apply) and for each id <i>
#   VORNCLAMP_JUCE_PATCH_<i>_PATH      the patch file
#   VORNCLAMP_JUCE_PATCH_<i>_NAME      its file name
#   VORNCLAMP_JUCE_PATCH_<i>_MARKER    the marker's name (after the prefix)
#   VORNCLAMP_JUCE_PATCH_<i>_STAMP     the stamp its content has
#   VORNCLAMP_JUCE_PATCH_<i>_FILES     the files it changes, relative to the tree
#   VORNCLAMP_JUCE_PATCH_<i>_MARKED    those it adds its marker to
#   VORNCLAMP_JUCE_PATCH_<i>_PROBLEMS  what is wrong with its header or stamps
function(vornclamp_read_juce_patches patch_dir)
    get_filename_component(patch_dir "${patch_dir}" ABSOLUTE)
    file(GLOB patches "${patch_dir}/*.patch")
    list(SORT patches)
    set(ids "")
    set(i 0)
    foreach(patch IN LISTS patches)
        math(EXPR i "${i} + 1")
        list(APPEND ids ${i})
        set(p VORNCLAMP_JUCE_PATCH_${i})
        get_filename_component(patch_name "${patch}" NAME)
        file(READ "${patch}" text)
        # Semicolons would split the matches below into list elements.
        string(REPLACE ";" "," scan "${text}")
        set(problems "")

        set(name "")
        set(header_file "")
        set(header_stamp "")
        string(REGEX MATCH "\nMarker: [^\r\n]*" header "\n${scan}")
        if(header MATCHES "^\nMarker: ([^ ]+) ${VORNCLAMP_JUCE_PATCH_PREFIX}([A-Za-z0-9_-]+)( ([0-9a-f]+))?[ \t]*$")
            set(header_file "${CMAKE_MATCH_1}")
            set(name "${CMAKE_MATCH_2}")
            set(header_stamp "${CMAKE_MATCH_4}")
        else()
            list(APPEND problems "its header has no line \"Marker: <file> ${VORNCLAMP_JUCE_PATCH_PREFIX}<name> <stamp>\" (the name of letters, digits, '-' and '_')")
        endif()

        set(stamp "")
        set(files "")
        set(marked "")
        if(NOT name STREQUAL "")
            _vornclamp_unstamped(unstamped "${text}" "${name}")
            _vornclamp_stamp_of(stamp "${unstamped}")
            if(header_stamp STREQUAL "")
                list(APPEND problems "its Marker: line has no stamp, its content's is ${stamp}")
            elseif(NOT header_stamp STREQUAL stamp)
                list(APPEND problems "its Marker: line is stamped ${header_stamp}, its content ${stamp}")
            endif()

            # The files it changes, and its marker on the lines it adds there.
            string(REPLACE "\n" "\n\n" lines "\n${scan}\n")
            string(REGEX MATCHALL
                "\n(\\+\\+\\+ [^\t\r\n]*|\\+[^\n]*${VORNCLAMP_JUCE_PATCH_PREFIX}${name}( ${_vornclamp_stamp_re})?${_vornclamp_end_re})"
                found "${lines}")
            set(file "")
            set(stale_lines 0)
            foreach(line IN LISTS found)
                if(line MATCHES "^\n\\+\\+\\+ ([^/]*/)?(.*)$")
                    set(file "${CMAKE_MATCH_2}")
                    if(line STREQUAL "\n+++ /dev/null")
                        set(file "")
                    else()
                        list(APPEND files "${file}")
                    endif()
                elseif(NOT file STREQUAL "")
                    list(APPEND marked "${file}")
                    if(NOT line MATCHES "${VORNCLAMP_JUCE_PATCH_PREFIX}${name} ${stamp}${_vornclamp_end_re}$")
                        math(EXPR stale_lines "${stale_lines} + 1")
                    endif()
                endif()
            endforeach()
            list(REMOVE_DUPLICATES files)
            list(REMOVE_DUPLICATES marked)
            if(stale_lines GREATER 0)
                list(APPEND problems "lines it adds with its marker but not its content's stamp ${stamp}: ${stale_lines}")
            endif()
            if(NOT marked)
                list(APPEND problems "no line it adds carries \"${VORNCLAMP_JUCE_PATCH_PREFIX}${name}\"")
            elseif(NOT header_file IN_LIST marked)
                list(APPEND problems "its Marker: line names ${header_file}, which gets no line with the marker")
            endif()
        endif()

        set(${p}_PATH "${patch}" PARENT_SCOPE)
        set(${p}_NAME "${patch_name}" PARENT_SCOPE)
        set(${p}_MARKER "${name}" PARENT_SCOPE)
        set(${p}_STAMP "${stamp}" PARENT_SCOPE)
        set(${p}_FILES "${files}" PARENT_SCOPE)
        set(${p}_MARKED "${marked}" PARENT_SCOPE)
        set(${p}_PROBLEMS "${problems}" PARENT_SCOPE)
    endforeach()
    set(VORNCLAMP_JUCE_PATCHES "${ids}" PARENT_SCOPE)
endfunction()

# The files the patches in patch_dir change, relative to the tree, once each.
function(vornclamp_juce_patched_files out patch_dir)
    vornclamp_read_juce_patches("${patch_dir}")
    set(all "")
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        list(APPEND all ${VORNCLAMP_JUCE_PATCH_${i}_FILES})
    endforeach()
    list(REMOVE_DUPLICATES all)
    set(${out} "${all}" PARENT_SCOPE)
endfunction()

# Stops at a patch whose header or stamps do not fit its content: the tree
# would carry stamps that no check finds again.
function(_vornclamp_refuse_unstamped patch_dir)
    set(report "")
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        foreach(problem IN LISTS VORNCLAMP_JUCE_PATCH_${i}_PROBLEMS)
            string(APPEND report "  ${VORNCLAMP_JUCE_PATCH_${i}_NAME}: ${problem}\n")
        endforeach()
    endforeach()
    if(report)
        get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
        message(FATAL_ERROR
            "The fixes to the framework in ${patch_dir} are not stamped for their content:\n${report}"
            "After editing a patch, restamp them with\n  bash \"${root}/scripts/stamp-patches.sh\"")
    endif()
endfunction()

# Fails when a patch's stamps are not the ones its content has.
function(vornclamp_check_juce_patch_stamps patch_dir)
    vornclamp_read_juce_patches("${patch_dir}")
    _vornclamp_refuse_unstamped("${patch_dir}")
endfunction()

# Writes into every patch in patch_dir the stamp its content has.
function(vornclamp_stamp_juce_patches patch_dir)
    get_filename_component(patch_dir "${patch_dir}" ABSOLUTE)
    file(GLOB patches "${patch_dir}/*.patch")
    list(SORT patches)
    foreach(patch IN LISTS patches)
        get_filename_component(patch_name "${patch}" NAME)
        vornclamp_read_file_exactly(text "${patch}")
        string(REPLACE ";" "," scan "${text}")
        string(REGEX MATCH "\nMarker: [^ \r\n]+ ${VORNCLAMP_JUCE_PATCH_PREFIX}([A-Za-z0-9_-]+)" header "\n${scan}")
        if(NOT header)
            message(FATAL_ERROR "${patch_name} has no line \"Marker: <file> ${VORNCLAMP_JUCE_PATCH_PREFIX}<name>\"")
        endif()
        set(name "${CMAKE_MATCH_1}")
        _vornclamp_unstamped(unstamped "${text}" "${name}")
        _vornclamp_stamp_of(stamp "${unstamped}")
        _vornclamp_replace_in_lines(stamped
            "(\n(\\+|Marker: )[^\n]*${VORNCLAMP_JUCE_PATCH_PREFIX}${name})(${_vornclamp_end_re})"
            "\\1 ${stamp}\\3" "${unstamped}")
        if(NOT stamped STREQUAL text)
            file(WRITE "${patch}" "${stamped}")
            message(STATUS "${patch_name}: stamped ${stamp}")
        endif()
    endforeach()
endfunction()

# Classifies every patch for the tree at juce_dir (see the top of this file).
# Besides what vornclamp_read_juce_patches sets, sets for each id <i>
#   VORNCLAMP_JUCE_PATCH_<i>_STATE   in-place, missing or other
#   VORNCLAMP_JUCE_PATCH_<i>_DETAIL  what the tree holds, when not in place
function(vornclamp_juce_patch_states juce_dir patch_dir)
    get_filename_component(juce_dir "${juce_dir}" ABSOLUTE)
    vornclamp_read_juce_patches("${patch_dir}")
    set(known "")
    set(all_files "")
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        list(APPEND known "${VORNCLAMP_JUCE_PATCH_${i}_MARKER}")
        list(APPEND all_files ${VORNCLAMP_JUCE_PATCH_${i}_FILES})
    endforeach()
    list(REMOVE_DUPLICATES all_files)

    # Every marker each file carries, as "<name>=<stamp>" (the stamp empty
    # when it has none).
    foreach(file IN LISTS all_files)
        string(MAKE_C_IDENTIFIER "${file}" key)
        set(carried "")
        set(foreign "")
        if(EXISTS "${juce_dir}/${file}")
            file(READ "${juce_dir}/${file}" content)
            string(REGEX MATCHALL "${VORNCLAMP_JUCE_PATCH_PREFIX}[A-Za-z0-9_-]+( ${_vornclamp_stamp_re})?"
                found "${content}")
            foreach(marker IN LISTS found)
                string(REGEX REPLACE "^${VORNCLAMP_JUCE_PATCH_PREFIX}([A-Za-z0-9_-]+) ?(.*)$" "\\1=\\2" marker "${marker}")
                list(APPEND carried "${marker}")
                string(REGEX REPLACE "=.*$" "" marker_name "${marker}")
                if(NOT marker_name IN_LIST known)
                    list(APPEND foreign "${VORNCLAMP_JUCE_PATCH_PREFIX}${marker_name}")
                endif()
            endforeach()
            list(REMOVE_DUPLICATES carried)
            list(REMOVE_DUPLICATES foreign)
        endif()
        set(carried_${key} "${carried}")
        set(foreign_${key} "${foreign}")
    endforeach()

    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        set(p VORNCLAMP_JUCE_PATCH_${i})
        set(name "${${p}_MARKER}")
        set(marker "${VORNCLAMP_JUCE_PATCH_PREFIX}${name}")
        set(with_marker "")
        set(without_marker "")
        set(details "")
        foreach(file IN LISTS ${p}_MARKED)
            string(MAKE_C_IDENTIFIER "${file}" key)
            set(stamps "")
            foreach(entry IN LISTS carried_${key})
                if(entry MATCHES "^${name}=(.*)$")
                    if(NOT CMAKE_MATCH_1 STREQUAL "")
                        list(APPEND stamps "stamp ${CMAKE_MATCH_1}")
                    else()
                        list(APPEND stamps "no stamp")
                    endif()
                endif()
            endforeach()
            if(NOT stamps)
                list(APPEND without_marker "${file}")
            else()
                list(APPEND with_marker "${file}")
                list(REMOVE_ITEM stamps "stamp ${${p}_STAMP}")
                if(stamps)
                    list(JOIN stamps " and " stamps)
                    list(APPEND details "${file} has \"${marker}\" with ${stamps} instead of ${${p}_STAMP}")
                endif()
            endif()
        endforeach()
        foreach(file IN LISTS ${p}_FILES)
            string(MAKE_C_IDENTIFIER "${file}" key)
            if(foreign_${key})
                list(JOIN foreign_${key} "\", \"" foreign)
                list(APPEND details "${file} has \"${foreign}\", which no patch adds any more")
            endif()
        endforeach()

        if(details)
            set(state other)
        elseif(NOT with_marker)
            set(state missing)
            list(JOIN without_marker ", " files)
            set(details "no \"${marker}\" in ${files}")
        elseif(without_marker)
            set(state other)
            list(JOIN without_marker ", " files)
            set(details "applied to some of its files only: no \"${marker}\" in ${files}")
        else()
            set(state in-place)
        endif()
        list(JOIN details "; " details)
        set(${p}_STATE "${state}" PARENT_SCOPE)
        set(${p}_DETAIL "${details}" PARENT_SCOPE)
        foreach(field PATH NAME MARKER STAMP FILES MARKED PROBLEMS)
            set(${p}_${field} "${${p}_${field}}" PARENT_SCOPE)
        endforeach()
    endforeach()
    set(VORNCLAMP_JUCE_PATCHES "${VORNCLAMP_JUCE_PATCHES}" PARENT_SCOPE)
endfunction()

# Refuses a tree that does not carry every patch in its current revision,
# with the commands that fix it: scripts/setup.sh for the tree it unpacks
# into third_party/juce, the restoring and patch commands for any other.
function(vornclamp_require_juce_patches juce_dir patch_dir)
    get_filename_component(juce_dir "${juce_dir}" ABSOLUTE)
    get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
    vornclamp_juce_patch_states("${juce_dir}" "${patch_dir}")
    # Configuring again checks again, after a patch or a patched file changed.
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set(depends "")
        foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
            list(APPEND depends "${VORNCLAMP_JUCE_PATCH_${i}_PATH}")
            foreach(file IN LISTS VORNCLAMP_JUCE_PATCH_${i}_MARKED)
                if(EXISTS "${juce_dir}/${file}")
                    list(APPEND depends "${juce_dir}/${file}")
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES depends)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${depends})
    endif()
    _vornclamp_refuse_unstamped("${patch_dir}")

    set(report "")
    set(stale_files "")
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        set(p VORNCLAMP_JUCE_PATCH_${i})
        if(${p}_STATE STREQUAL "missing")
            string(APPEND report "  ${${p}_NAME}: not applied (${${p}_DETAIL})\n")
        elseif(${p}_STATE STREQUAL "other")
            string(APPEND report "  ${${p}_NAME}: an older or other revision is applied (${${p}_DETAIL})\n")
            list(APPEND stale_files ${${p}_FILES})
        endif()
    endforeach()
    if(NOT report)
        return()
    endif()

    set(bundled FALSE)
    if(EXISTS "${root}/third_party/juce" AND EXISTS "${juce_dir}")
        file(REAL_PATH "${root}/third_party/juce" bundled_dir)
        file(REAL_PATH "${juce_dir}" given_dir)
        if(bundled_dir STREQUAL given_dir)
            set(bundled TRUE)
        endif()
    endif()
    if(bundled)
        message(FATAL_ERROR
            "The JUCE tree at ${juce_dir} does not carry the project's current fixes to the framework:\n"
            "${report}"
            "Setup applies what is missing, and unpacks the tree again first where a fix is in another revision:\n"
            "  bash \"${root}/scripts/setup.sh\"")
    endif()

    # A file to restore takes with it every fix in it: those are applied
    # again, and so is every file they change restored.
    list(REMOVE_DUPLICATES stale_files)
    set(grown TRUE)
    while(grown)
        set(grown FALSE)
        foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
            foreach(file IN LISTS VORNCLAMP_JUCE_PATCH_${i}_FILES)
                if(file IN_LIST stale_files)
                    foreach(other IN LISTS VORNCLAMP_JUCE_PATCH_${i}_FILES)
                        if(NOT other IN_LIST stale_files)
                            list(APPEND stale_files "${other}")
                            set(grown TRUE)
                        endif()
                    endforeach()
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(commands "")
    if(stale_files)
        list(JOIN stale_files " " files)
        string(APPEND commands "  git -C \"${juce_dir}\" checkout -- ${files}\n")
    endif()
    foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
        set(p VORNCLAMP_JUCE_PATCH_${i})
        set(apply FALSE)
        if(NOT ${p}_STATE STREQUAL "in-place")
            set(apply TRUE)
        else()
            foreach(file IN LISTS ${p}_FILES)
                if(file IN_LIST stale_files)
                    set(apply TRUE)
                endif()
            endforeach()
        endif()
        if(apply)
            string(APPEND commands "  patch -p1 -d \"${juce_dir}\" < \"${${p}_PATH}\"\n")
        endif()
    endforeach()
    if(stale_files)
        set(how "Restore the files those fixes change (the git command below, or from your JUCE sources) and apply the fixes again, in this order:\n")
    else()
        set(how "Apply them, in this order:\n")
    endif()
    message(FATAL_ERROR
        "The JUCE tree at ${juce_dir} does not carry the project's current fixes to the framework:\n"
        "${report}${how}${commands}"
        "(scripts/setup.sh does this for the tree it unpacks into third_party/juce.)")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT DEFINED MODE OR MODE STREQUAL "check")
        vornclamp_require_juce_patches("${JUCE_DIR}" "${PATCH_DIR}")
    elseif(MODE STREQUAL "status")
        vornclamp_juce_patch_states("${JUCE_DIR}" "${PATCH_DIR}")
        _vornclamp_refuse_unstamped("${PATCH_DIR}")
        foreach(i IN LISTS VORNCLAMP_JUCE_PATCHES)
            string(STRIP "${VORNCLAMP_JUCE_PATCH_${i}_STATE} ${VORNCLAMP_JUCE_PATCH_${i}_NAME} ${VORNCLAMP_JUCE_PATCH_${i}_DETAIL}" line)
            message(STATUS "${line}")
        endforeach()
    elseif(MODE STREQUAL "stamp")
        vornclamp_stamp_juce_patches("${PATCH_DIR}")
    elseif(MODE STREQUAL "check-stamps")
        vornclamp_check_juce_patch_stamps("${PATCH_DIR}")
    else()
        message(FATAL_ERROR "MODE is one of check, status, stamp and check-stamps, not \"${MODE}\"")
    endif()
endif()
