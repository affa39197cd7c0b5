// The library entry point: the module needs no set-up per process or per thread.
#include "abi/call_convention.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#else
#include <cstdint>

extern "C" FLT_EXPORT int32_t DllMain(void*, uint32_t, void*) { return 1; }
#endif
