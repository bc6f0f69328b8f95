# The web client (included from the top CMakeLists.txt when emscripten builds, after
# the engine and the message format, which it builds as every build does).
#
# Asyncify lets the game's nested waits (input boxes, skippable pauses, hold) wait on
# the browser's event loop: the wasm stack is put aside while the page takes keys and
# network data, and taken up again when an event is queued.

# The shared platform pieces (file names, the strip) and the web backend.
tw_sources(PLATFORM_SRC platform)
tw_sources(WEB_SRC platform/web)
list(FILTER WEB_SRC EXCLUDE REGEX ".*/webmain\\.cpp$")
add_library(tw_platform STATIC ${PLATFORM_SRC} ${WEB_SRC})
target_include_directories(tw_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

tw_sources(PRES_SRC presentation)
tw_sources(UI_SRC ui)
tw_sources(ONLINE_SRC online)
set(SHELL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/shell/client.cpp ${CMAKE_CURRENT_SOURCE_DIR}/shell/folders.cpp)
add_library(tw_client STATIC ${PRES_SRC} ${UI_SRC} ${ONLINE_SRC} ${SHELL_SRC})
target_link_libraries(tw_client PUBLIC tw_game tw_wire tw_platform)

set(_web ${CMAKE_CURRENT_SOURCE_DIR}/platform/web)
# Debian's emscripten runs its JavaScript optimiser on the system's node, which finds
# its modules (acorn) only through NODE_PATH; the link sets it whoever starts the build.
if(NOT DEFINED ENV{NODE_PATH})
  set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs)
endif()
add_executable(tidewrack ${_web}/webmain.cpp)
target_link_libraries(tidewrack PRIVATE tw_client)
set_target_properties(tidewrack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/play)
# The texts the game reads at start (help, story, the user agreement) go into the
# package the page loads with the program; sounds and pictures are fetched when first
# needed (see runtime.js).
set(_assets ${CMAKE_CURRENT_SOURCE_DIR}/assets)
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/gamefiles)
file(COPY ${_assets}/texts DESTINATION ${CMAKE_BINARY_DIR}/gamefiles)
file(COPY "${_assets}/user agreement.txt" DESTINATION ${CMAKE_BINARY_DIR}/gamefiles)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_assets}/user agreement.txt")
target_link_options(tidewrack PRIVATE
  -fexceptions
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=262144
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS
  -lidbfs.js
  --pre-js ${_web}/runtime.js
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/gamefiles@/game")
set_property(TARGET tidewrack APPEND PROPERTY LINK_DEPENDS ${_web}/runtime.js)
configure_file(${_web}/index.html ${CMAKE_BINARY_DIR}/play/index.html COPYONLY)
