// Calling convention and symbol visibility shared by the module's exports, the host callbacks
// and the imaging kernel's operations. On 32-bit Windows everything crossing the boundary is
// stdcall (the callee pops its arguments); elsewhere the platform's default convention is used.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define FLT_CALL __stdcall
#else
#define FLT_CALL
#endif

#if defined(_WIN32)
// Exports are named by the module-definition file, so no decoration is needed here.
#define FLT_EXPORT
#else
#define FLT_EXPORT __attribute__((visibility("default")))
#endif

// Asserts that only hold for the 32-bit host ABI (i686 Linux, 32-bit Windows).
#if defined(__i386__) || defined(_M_IX86)
#define FLT_HOST_ABI_32 1
#else
#define FLT_HOST_ABI_32 0
#endif
