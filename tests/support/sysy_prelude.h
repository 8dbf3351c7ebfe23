/* Put before a SysY program compiled as C (clang -include): the runtime's
 * declarations, and the timing statements as the calls with their line that
 * the front end's rewrite makes of them. */
#include "sysy_runtime.h"
#define starttime() _sysy_starttime(__LINE__)
#define stoptime() _sysy_stoptime(__LINE__)
