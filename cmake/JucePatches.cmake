# A JUCE tree without the project's own fixes builds a plug-in that a damaged
# state chunk or a careless host can crash. Each patch file names, on its
# "Marker:" line, the file it changes and a line it adds there; a tree whose
# file lacks that line is refused with the command that applies the patch.
function(vornclamp_require_juce_patches juce_dir patch_dir)
    file(GLOB patches "${patch_dir}/*.patch")
    list(SORT patches)
    set(missing "")
    foreach(patch IN LISTS patches)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
        file(STRINGS "${patch}" marker_line REGEX "^Marker: " LIMIT_COUNT 1)
        string(REGEX REPLACE "^Marker: ([^ ]+) (.*)$" "\\1" patched_file "${marker_line}")
        string(REGEX REPLACE "^Marker: ([^ ]+) (.*)$" "\\2" marker "${marker_line}")
        set(found "")
        if(EXISTS "${juce_dir}/${patched_file}")
            file(STRINGS "${juce_dir}/${patched_file}" found LIMIT_COUNT 1 REGEX "${marker}")
        endif()
        if(NOT found)
            string(APPEND missing "  patch -p1 -d \"${juce_dir}\" < \"${patch}\"\n")
        endif()
    endforeach()
    if(missing)
        message(FATAL_ERROR
            "The JUCE tree at ${juce_dir} lacks the project's own fixes to the framework. "
            "Apply them, in this order:\n${missing}"
            "(scripts/setup.sh applies them to the tree it unpacks.)")
    endif()
endfunction()

# Script mode, for a check without configuring:
#   cmake -DJUCE_DIR=... -DPATCH_DIR=... -P cmake/JucePatches.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vornclamp_require_juce_patches("${JUCE_DIR}" "${PATCH_DIR}")
endif()
