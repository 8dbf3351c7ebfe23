# Copies the core in WebAssembly (sysy-core.js and .wasm) from CORE_DIR into
# the playground's folder OUT where it was built and has changed: run at
# every build, as the core is built by a project of its own.
foreach(name sysy-core.js sysy-core.wasm)
  if(CORE_DIR AND EXISTS ${CORE_DIR}/${name})
    configure_file(${CORE_DIR}/${name} ${OUT}/${name} COPYONLY)
  endif()
endforeach()
