# The playground's core in the native build: where Emscripten's emcmake is
# found, the target playground-core configures playground/core/ with it
# into <build>/playground-core/ and builds sysy-core.js and sysy-core.wasm
# there, beside core.js and worker.js. Without Emscripten nothing is added.
# Included by the top-level CMakeLists.txt, in a tree without sanitizers
# only (the module is the same in every tree; one build of it is enough).
find_program(SYSY_EMCMAKE emcmake)
if(NOT SYSY_EMCMAKE)
  message(STATUS "Emscripten's emcmake was not found (Debian: emscripten): the playground's core is not built.")
  set(SYSY_PLAYGROUND_CORE_DIR "")
  return()
endif()
include(ExternalProject)
set(SYSY_PLAYGROUND_CORE_DIR ${PROJECT_BINARY_DIR}/playground-core)
ExternalProject_Add(playground-core
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/playground/core
  BINARY_DIR ${SYSY_PLAYGROUND_CORE_DIR}
  STAMP_DIR ${PROJECT_BINARY_DIR}/playground-core-stamp
  TMP_DIR ${PROJECT_BINARY_DIR}/playground-core-stamp
  # Debian's Emscripten optimises with Node and Debian's acorn.
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                    ${SYSY_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  # The front end's sources are the core's: its own build decides what changed.
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD OFF)
