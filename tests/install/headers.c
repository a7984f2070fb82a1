/* Every public header together, compiled as strict C and as C++ (see
   CMakeLists.txt): a warning fails the build. */
#include <kedo/kedgarch.h>
#include <kedo/kedoconv.h>
#include <kedo/kedoexot.h>
#include <kedo/kedoint.h>
#include <kedo/kedoopt.h>
#include <kedo/kedoswap.h>
#include <kedo/kedotypes.h>
#include <kedo/kedoyld.h>

int kedo_header_check(void);
int kedo_header_check(void) { return kedo_is_error(KEDO_ERROR_VALUE) && sizeof(NumArray) == 8; }
