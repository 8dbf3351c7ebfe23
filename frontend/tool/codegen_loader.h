// The code generation modes (--emit=llvm|bc|asm|obj, --run, -o) live in a
// module of their own, loaded only when asked for: LLVM's libraries take
// longer to load than the first way takes to parse a small program.
#ifndef SYSY_CODEGEN_LOADER_H
#define SYSY_CODEGEN_LOADER_H

#include "codegen_request.h"

namespace sysy {

// Loads the module beside this program (the build tree) or in its library
// folder (an install) and hands it the request; its status, or 1 with one
// line on standard error when there is no module to load.
int run_codegen(const sysy_codegen_request& request);

}  // namespace sysy

#endif
