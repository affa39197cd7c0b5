// Calling the module the way a 32-bit host does: entry points looked up at run time (by ordinal
// on Windows, by name elsewhere), arguments handed over as raw 32-bit words, and the stack
// pointer watched across every call, so that a calling-convention mismatch between the module
// and its host shows up as a number instead of a corrupted stack later on.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "abi/call_convention.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostabi {

#if FLT_HOST_ABI_32

// Bytes of arguments that the callee itself removes from the stack: on 32-bit Windows the
// exports and callbacks are stdcall (the callee pops), elsewhere the caller does.
constexpr uint32_t calleePoppedBytes(uint32_t argumentCount) {
#if defined(_WIN32)
    return 4 * argumentCount;
#else
    (void)argumentCount;
    return 0;
#endif
}

struct MeasuredCall {
    uint32_t result;
    uint32_t bytesPoppedByCallee;  // how far the stack pointer moved up across the call
};

// Calls `function` with `count` 32-bit arguments laid out on a 16-byte aligned stack exactly as
// a push sequence would leave them (first argument lowest), and measures the stack pointer
// right after the call returns. The stack is then restored whatever the callee did.
__attribute__((noinline)) inline MeasuredCall callMeasured(const void* function,
                                                           const uint32_t* arguments,
                                                           uint32_t count) {
    uint32_t result;
    uint32_t moved = count;
    const uint32_t* source = arguments;
    asm volatile(
        "movl %%esp, %%esi\n\t"  // the caller's stack, restored at the end
        "leal 0(,%%ecx,4), %%eax\n\t"
        "subl %%eax, %%esp\n\t"
        "andl $-16, %%esp\n\t"
        "movl %%esp, %%edi\n\t"  // where the arguments start
        "jecxz 2f\n"
        "1:\n\t"
        "movl -4(%%edx,%%ecx,4), %%eax\n\t"
        "movl %%eax, -4(%%edi,%%ecx,4)\n\t"
        "loop 1b\n"
        "2:\n\t"
        "call *%%ebx\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"  // bytes the callee popped
        "movl %%esi, %%esp\n\t"
        : "=a"(result), "+c"(moved), "+d"(source)
        : "b"(function)
        : "esi", "edi", "memory", "cc");
    return {result, moved};
}

// The stack pointer where this is expanded (for comparing callback entries with each other).
#define ABI_STACK_POINTER(out) asm volatile("movl %%esp, %0" : "=r"(out))

// The module, loaded at run time as a host loads it.
class Module {
public:
    Module() {
#if defined(_WIN32)
        handle_ = LoadLibraryA("ilbmflt.dll");
#else
        handle_ = dlopen(ILBM_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~Module() {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // A host finds the exports by ordinal; where there are no ordinals, by name.
    const void* entry(uint16_t ordinal, const char* name) const {
#if defined(_WIN32)
        (void)name;
        return reinterpret_cast<const void*>(
            GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
#else
        (void)ordinal;
        return dlsym(handle_, name);
#endif
    }
    const void* entryByName(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }

private:
    void* handle_ = nullptr;
};

// A host record as the host lays it out: raw bytes, fields written at their byte offsets,
// every other byte a fill pattern. seal() notes the bytes as handed to the module, so that
// what it changed afterwards can be told apart.
class RawRecord {
public:
    static constexpr uint8_t kFill = 0xA5;
    explicit RawRecord(size_t size) : bytes_(size, kFill), sealed_(bytes_) {}

    void seal() { sealed_ = bytes_; }

    void put32(size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_.at(offset + size_t(i)) = uint8_t(value >> (8 * i));
    }
    void putPointer(size_t offset, const void* pointer) {
        put32(offset, uint32_t(reinterpret_cast<uintptr_t>(pointer)));
    }
    uint32_t get32(size_t offset) const {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(bytes_.at(offset + size_t(i))) << (8 * i);
        return value;
    }
    std::string text(size_t offset, size_t maxLength) const {
        std::string out;
        for (size_t i = 0; i < maxLength && bytes_.at(offset + i) != 0; ++i)
            out += char(bytes_[offset + i]);
        return out;
    }
    // Offsets outside the given fields (offset, size) whose byte changed since seal().
    std::vector<size_t> changedOutside(const std::vector<std::pair<size_t, size_t>>& fields) const {
        std::vector<size_t> changed;
        for (size_t i = 0; i < bytes_.size(); ++i) {
            bool inField = false;
            for (const auto& field : fields)
                inField = inField || (i >= field.first && i < field.first + field.second);
            if (!inField && bytes_[i] != sealed_[i]) changed.push_back(i);
        }
        return changed;
    }
    uint8_t* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> sealed_;
};

#endif  // FLT_HOST_ABI_32

}  // namespace hostabi
