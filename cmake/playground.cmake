# The playground page (playground/): one folder of static files,
# build/playground/, made by playground/build.sh: CodeMirror from npm bundled
# by esbuild, the page's own files, the tree view of --emit=html
# (frontend/views/page/tree.js and tree.css), the worker and, where it was
# built, the core in WebAssembly. Without Node and npm the native build goes
# on without it.
find_program(SYSY_NODE node)
find_program(SYSY_NPM npm)
if(NOT SYSY_NODE OR NOT SYSY_NPM)
  message(STATUS "playground: not built (no node or npm)")
  return()
endif()

file(GLOB SYSY_PLAYGROUND_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/playground/src/*.js ${PROJECT_SOURCE_DIR}/playground/*.js
     ${PROJECT_SOURCE_DIR}/playground/*.html
     ${PROJECT_SOURCE_DIR}/playground/*.css ${PROJECT_SOURCE_DIR}/playground/package*.json
     ${PROJECT_SOURCE_DIR}/playground/build.sh)
set(SYSY_PLAYGROUND_DIR ${PROJECT_BINARY_DIR}/playground)
# SYSY_PLAYGROUND_CORE_DIR: where playground/core/Core.cmake builds the core
# ("" without Emscripten).
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/playground.stamp
  COMMAND bash ${PROJECT_SOURCE_DIR}/playground/build.sh ${PROJECT_SOURCE_DIR} ${SYSY_PLAYGROUND_DIR}
          ${PROJECT_BINARY_DIR}/playground-npm ${SYSY_PLAYGROUND_CORE_DIR} ${PROJECT_BINARY_DIR}/playground.stamp
  DEPENDS ${SYSY_PLAYGROUND_SOURCES} ${PROJECT_SOURCE_DIR}/frontend/views/page/tree.js
          ${PROJECT_SOURCE_DIR}/frontend/views/page/tree.css
  COMMENT "Building the playground page into playground/"
  VERBATIM)
add_custom_target(playground ALL
  COMMAND ${CMAKE_COMMAND} -DCORE_DIR=${SYSY_PLAYGROUND_CORE_DIR} -DOUT=${SYSY_PLAYGROUND_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/playground_core_files.cmake
  DEPENDS ${PROJECT_BINARY_DIR}/playground.stamp
  VERBATIM)
if(TARGET playground-core)
  add_dependencies(playground playground-core)
endif()
