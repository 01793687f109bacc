/*
 * A converter module that needs a DLL of its own: its "instantiate" is in
 * corvid_dependency_helper.dll (the example module under another entry
 * name), which the loader must find beside the module.
 */
#include "corvid/converter.h"

__declspec(dllimport) void *CORVID_CALL corvidHelperInstantiate(void);

CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return corvidHelperInstantiate(); }
