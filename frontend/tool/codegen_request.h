// What the program hands its code generation module: the one file and the
// options that make code of it. Plain C data: the program and the module
// each carry their own C++ library, and nothing of one is freed by the other.
#ifndef SYSY_CODEGEN_REQUEST_H
#define SYSY_CODEGEN_REQUEST_H

#include <stddef.h>

extern "C" {

// Grows only at its end; `version` says which fields the program filled.
struct sysy_codegen_request {
    int version;
    const char* file;    // a path, or "-" for standard input
    int emit;            // sysy_codegen_emit
    const char* output;  // -o, or null
    int opt_level;       // 0..3, or -1 for the mode's default (-O0; --run: -O2)
    const char* target;  // --target, or null for this machine
    int debug_info;      // -g
    int json;            // --diagnostics=json (else human)
    int color;           // colour the human messages
    size_t error_limit;
};

enum sysy_codegen_emit {
    SYSY_EMIT_EXECUTABLE = 0,  // -o PROG without --emit
    SYSY_EMIT_RUN = 1,         // --run
    SYSY_EMIT_LLVM = 2,
    SYSY_EMIT_BITCODE = 3,
    SYSY_EMIT_ASSEMBLY = 4,
    SYSY_EMIT_OBJECT = 5,
};

#define SYSY_CODEGEN_REQUEST_VERSION 1
// The module's one entry: returns the process's exit status.
#define SYSY_CODEGEN_ENTRY "sysy_codegen_main"
typedef int (*sysy_codegen_entry)(const struct sysy_codegen_request*);
}

#endif
