// An object file linked with the runtime library into a program for this
// machine, by the system's C compiler driver.
#ifndef SYSY_LINK_EXECUTABLE_H
#define SYSY_LINK_EXECUTABLE_H

#include <string>

namespace sysy {

// The runtime library (libsysyruntime.a) as the module finds it: beside it
// in the build tree, or in the library folder it is installed under. Empty
// when there is none.
std::string runtime_library();

// Links `object` and the runtime into `program` with `cc`. Returns an
// empty string on success, else why not (the driver's own messages are on
// standard error already).
std::string link_executable(const std::string& object, const std::string& program);

}  // namespace sysy

#endif
