# ---- Code through the program: its modes, the corpus run, cross targets ----
# Included from tests/CMakeLists.txt where the code generator is built.

add_executable(codegen_tool_tests ${CMAKE_CURRENT_SOURCE_DIR}/codegen/tool_test.cpp)
target_link_libraries(codegen_tool_tests PRIVATE test_support GTest::gtest_main)
target_compile_options(codegen_tool_tests PRIVATE -Wall -Wextra)
add_dependencies(codegen_tool_tests sysy_codegen_tool)
gtest_discover_tests(codegen_tool_tests DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)

if(NOT Python3_Interpreter_FOUND)
  return()
endif()
# Every accepted program of the corpus with a recorded run, in eight shards
# for ctest to spread: run in memory at -O0 and at -O2, and linked into an
# executable (at -O1: each level of the pipeline is taken by one of them).
# The sanitizer trees run every eighth program of each shard.
set(SYSY_CODEGEN_SHARDS 8)
set(corpus_options --frontend $<TARGET_FILE:sysy-frontend>)
if(SYSY_SANITIZE)
  list(APPEND corpus_options --every 8)
endif()
math(EXPR last "${SYSY_CODEGEN_SHARDS} - 1")
foreach(mode IN ITEMS run:0 run:2 exe:1)
  string(REPLACE ":" ";" parts ${mode})
  list(GET parts 0 how)
  list(GET parts 1 level)
  foreach(shard RANGE ${last})
    set(name Codegen.Corpus.${how}-O${level}.${shard})
    add_test(NAME ${name}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/codegen/corpus_runs.py ${corpus_options}
                     --mode ${how} -O ${level} --shard ${shard}/${SYSY_CODEGEN_SHARDS}
                     --work ${CMAKE_CURRENT_BINARY_DIR}/codegen-${how}-O${level}-${shard})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 COST 400 TIMEOUT 900)
  endforeach()
endforeach()

# The same programs for the cross targets whose runtime the build made
# (runtime/CMakeLists.txt), linked by the target's GCC and run under
# qemu-user, in four shards each: every second program (every sixteenth in
# the sanitizer trees, where only the compiler is instrumented), a minute of
# CPU per target where the whole corpus takes two.
set(SYSY_CROSS_SHARDS 4)
set(cross_options --frontend $<TARGET_FILE:sysy-frontend> --every 2)
if(SYSY_SANITIZE)
  set(cross_options --frontend $<TARGET_FILE:sysy-frontend> --every 16)
endif()
math(EXPR last "${SYSY_CROSS_SHARDS} - 1")
foreach(triple IN LISTS SYSY_CROSS_RUNTIME_TRIPLES)
  get_target_property(library sysy_runtime_${triple} SYSY_RUNTIME_LIBRARY)
  foreach(shard RANGE ${last})
    set(name Codegen.Cross.${triple}.${shard})
    add_test(NAME ${name}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/codegen/corpus_runs.py ${cross_options}
                     --mode cross -O 2 --target ${triple} --runtime ${library}
                     --shard ${shard}/${SYSY_CROSS_SHARDS} --work ${CMAKE_CURRENT_BINARY_DIR}/codegen-${triple}-${shard})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 COST 400 TIMEOUT 900)
  endforeach()
endforeach()
