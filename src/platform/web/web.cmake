# The web build, configured with the web toolchain (scripts/build.sh web):
#   page/index.html, page/kelvarin.js, page/kelvarin.wasm  the show as a static page
#   page/page.js, page.css, kelvarin-worklet.js             the page's script, styles and sound node
#   page/manifest.webmanifest, offline.js                   installable, and playable offline
#   page/favicon.png, icon-256.png                          its icons: the emblem, 48x48 and 256x256
#   kelvarin-render.js (+ .wasm, .worker.js)              the render tool, run by node
# The same show sources as the native build, with the same exact arithmetic.
# The x86 vector code compiles through the toolchain's SSE2 emulation over
# wasm SIMD; the C++ library lacks std::bit_cast, which bit_cast.h adds.

# The show's sources, as in the native build (klv_show_sources).
set(KLV_WEB_DIR ${CMAKE_SOURCE_DIR}/src/platform/web)
set(KLV_WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
include_directories(${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
add_compile_options(-msimd128 -msse2 "SHELL:-include ${KLV_WEB_DIR}/bit_cast.h")

# Build-time tools run under node (the toolchain's emulator) on the real file system.
foreach(tool songc samplegen)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tools/${tool} ${CMAKE_BINARY_DIR}/tools/${tool})
  target_link_options(${tool} PRIVATE -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
endforeach()

klv_show_sources(KLV_SHOW_SOURCES)

# The page's show: one browser thread, no shared memory.
add_library(kelvarin_show STATIC ${KLV_SHOW_SOURCES})
foreach(sub ${KLV_SUBSYSTEMS})
  include(${CMAKE_SOURCE_DIR}/src/${sub}/sources.cmake OPTIONAL)
endforeach()

# The platform threads are fibers on the page's one thread, switched and
# suspended (to let the browser run) through Asyncify: no cross-origin
# isolation, so any static file host serves the page.
# What Asyncify saves of a suspended stack: the same size for the program's
# own pauses (ASYNCIFY_STACK_SIZE) and for each fiber's save area
# (scheduler.cpp's fiberSaveBytes), set here once for both.
set(KLV_ASYNCIFY_SAVE_BYTES 65536)
file(GLOB web_sources CONFIGURE_DEPENDS ${KLV_WEB_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/src/app/web/*.cpp)
add_executable(kelvarin-web ${web_sources})
target_compile_definitions(kelvarin-web PRIVATE KLV_ASYNCIFY_SAVE_BYTES=${KLV_ASYNCIFY_SAVE_BYTES})
target_link_libraries(kelvarin-web PRIVATE -Wl,--whole-archive kelvarin_show -Wl,--no-whole-archive)
set_target_properties(kelvarin-web PROPERTIES OUTPUT_NAME kelvarin RUNTIME_OUTPUT_DIRECTORY ${KLV_WEB_PAGE_DIR})
target_link_options(kelvarin-web PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=${KLV_ASYNCIFY_SAVE_BYTES} "-sASYNCIFY_IMPORTS=['klvWebYield','klvAudioOpen']"
  -sMODULARIZE=1 -sEXPORT_NAME=createKelvarin -sENVIRONMENT=web
  -sINITIAL_MEMORY=134217728 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576
  -sINVOKE_RUN=0 -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['callMain']"
  --js-library ${KLV_WEB_DIR}/library.js)
set_property(TARGET kelvarin-web APPEND PROPERTY LINK_DEPENDS ${KLV_WEB_DIR}/library.js)
# The page's files are copied after every link; a change to them alone
# relinks too.
set(KLV_WEB_PAGE_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js
    ${CMAKE_SOURCE_DIR}/web/page.css ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest
    ${CMAKE_SOURCE_DIR}/web/favicon.png ${CMAKE_SOURCE_DIR}/web/icon-256.png)
set_property(TARGET kelvarin-web APPEND PROPERTY LINK_DEPENDS ${KLV_WEB_PAGE_FILES})
# The sound node's worklet, from library.js (make_worklet.mjs).
find_program(KLV_NODE NAMES node nodejs REQUIRED)
add_custom_command(TARGET kelvarin-web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${KLV_WEB_PAGE_FILES} ${KLV_WEB_PAGE_DIR}
  COMMAND ${KLV_NODE} ${KLV_WEB_DIR}/make_worklet.mjs ${KLV_WEB_DIR}/library.js ${KLV_WEB_PAGE_DIR}/kelvarin-worklet.js
  COMMAND ${KLV_NODE} ${KLV_WEB_DIR}/make_offline_worker.mjs ${KLV_WEB_PAGE_DIR} ${PROJECT_VERSION}
  VERBATIM)

# The render tool for node: the headless backend runs real threads, so this
# build uses shared memory and a pool of workers, and node's own file system.
add_library(kelvarin_show_threads STATIC ${KLV_SHOW_SOURCES}
  ${KLV_MODULE_IMAGE_SOURCE} ${KLV_RECORDED_SAMPLES_SOURCE})
file(GLOB headless_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/headless/*.cpp)
file(GLOB render_tool_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/render/*.cpp)
klv_system_sources(render_tool_sources)
add_executable(kelvarin-render ${render_tool_sources} ${headless_sources} ${CMAKE_SOURCE_DIR}/src/app/render/node/render_outputs.cpp ${KLV_APP_OUTPUT_SOURCES})
target_link_libraries(kelvarin-render PRIVATE -Wl,--whole-archive kelvarin_show_threads -Wl,--no-whole-archive)
foreach(target kelvarin_show_threads kelvarin-render)
  target_compile_options(${target} PRIVATE -pthread)
endforeach()
target_link_options(kelvarin-render PRIVATE -pthread -sPTHREAD_POOL_SIZE=6 -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
  -sINITIAL_MEMORY=268435456 -sEXIT_RUNTIME=1 -sENVIRONMENT=node,worker)
