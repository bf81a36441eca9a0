# The project's VST3 host: the SDK's hosting helpers plus our fixture class,
# as a static library. It knows nothing of the plug-in's code; it loads the
# built bundle from disk. Included by the host tests and by the host tool.

# Where the built bundle lands; the host tests and tools default to it.
set(VORNCLAMP_VST3_BUNDLE "$<GENEX_EVAL:$<TARGET_PROPERTY:Vornclamp_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

include_guard(GLOBAL)

set(VORNCLAMP_HOST_SDK_SOURCES
    pluginterfaces/base/coreiids.cpp
    pluginterfaces/base/funknown.cpp
    public.sdk/source/common/commonstringconvert.cpp
    public.sdk/source/common/memorystream.cpp
    public.sdk/source/vst/hosting/hostclasses.cpp
    public.sdk/source/vst/hosting/module.cpp
    public.sdk/source/vst/hosting/module_linux.cpp
    public.sdk/source/vst/hosting/pluginterfacesupport.cpp
    public.sdk/source/vst/utility/stringconvert.cpp
    public.sdk/source/vst/vstinitiids.cpp)
list(TRANSFORM VORNCLAMP_HOST_SDK_SOURCES PREPEND "${VORNCLAMP_VST3_SDK_DIR}/")

add_library(vornclamp_vst3_host STATIC
    ${VORNCLAMP_HOST_SDK_SOURCES}
    "${CMAKE_CURRENT_LIST_DIR}/Vst3Host.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Vst3HostIids.cpp")
target_include_directories(vornclamp_vst3_host
    PUBLIC "${CMAKE_CURRENT_LIST_DIR}"
    SYSTEM PUBLIC "${VORNCLAMP_VST3_SDK_DIR}")
target_compile_definitions(vornclamp_vst3_host PUBLIC RELEASE=1)
target_compile_features(vornclamp_vst3_host PUBLIC cxx_std_17)
target_link_libraries(vornclamp_vst3_host PUBLIC ${CMAKE_DL_LIBS})
set_source_files_properties(${VORNCLAMP_HOST_SDK_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")

