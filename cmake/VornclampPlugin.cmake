# The plug-in target. Its shared-code library (target Vornclamp) is what the
# tests and benchmarks link; Vornclamp_VST3 wraps it into Vornclamp.vst3.

juce_add_plugin(Vornclamp
    PRODUCT_NAME "Vornclamp"
    COMPANY_NAME "Vornwell"
    COMPANY_WEBSITE "https://www.vornwell.com"
    COMPANY_EMAIL ""
    BUNDLE_ID "com.vornwell.vornclamp"
    VERSION "1.0.3"
    PLUGIN_MANUFACTURER_CODE VrWl
    PLUGIN_CODE VrCp
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Dynamics
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB VORNCLAMP_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/presets/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/readers/*.cpp")
target_sources(Vornclamp PRIVATE ${VORNCLAMP_SOURCES})
target_include_directories(Vornclamp PUBLIC "${CMAKE_SOURCE_DIR}")

# The faceplate images, compiled into the BinaryData table.
file(GLOB VORNCLAMP_IMAGES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/*.png")
if(VORNCLAMP_IMAGES)
    list(SORT VORNCLAMP_IMAGES)
    juce_add_binary_data(VornclampImages HEADER_NAME BinaryData.h NAMESPACE BinaryData
        SOURCES ${VORNCLAMP_IMAGES})
    set_target_properties(VornclampImages PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(Vornclamp PUBLIC VornclampImages)
    # The Linux module exports the image table (the lookups, the data pointers
    # and the name arrays) beside its VST3 entry points. The table's objects
    # keep default visibility and are linked into the module directly, so the
    # lookups, which nothing in the plug-in calls, are not dropped by the linker.
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        set_target_properties(VornclampImages PROPERTIES
            C_VISIBILITY_PRESET default CXX_VISIBILITY_PRESET default)
        target_sources(Vornclamp_VST3 PRIVATE $<TARGET_OBJECTS:VornclampImages>)
    endif()
    target_compile_definitions(Vornclamp PUBLIC VORNCLAMP_HAS_IMAGES=1)
endif()

target_compile_definitions(Vornclamp
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

find_package(PkgConfig REQUIRED)
pkg_check_modules(VORNCLAMP_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)

target_link_libraries(Vornclamp
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        PkgConfig::VORNCLAMP_SYSLIBS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The signal path is tuned for -O3 without FMA contraction: both speed and
# the per-sample results depend on it.
target_compile_options(Vornclamp PRIVATE $<$<CONFIG:Release>:-O3> -ffp-contract=off)

# What the tests, benchmarks and tools need to use the shared code: its
# headers and compile definitions, taken transitively from the plug-in's own
# build, and the library itself. The framework's module sources are compiled
# once, into the shared code; consumers never compile them again.
add_library(VornclampCode INTERFACE)
target_link_libraries(VornclampCode INTERFACE Vornclamp)
target_include_directories(VornclampCode INTERFACE $<TARGET_PROPERTY:Vornclamp,INCLUDE_DIRECTORIES>)
target_compile_definitions(VornclampCode INTERFACE $<TARGET_PROPERTY:Vornclamp,COMPILE_DEFINITIONS>)
target_compile_features(VornclampCode INTERFACE cxx_std_17)
