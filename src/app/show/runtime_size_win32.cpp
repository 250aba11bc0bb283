// The C++ library's error paths, for the 64k program alone: the show is
// built without exceptions, and the library's own forms of these routines
// throw them, bringing with them the whole of the library's exception
// machinery, its exception classes with their strings, and the verbose
// terminate handler with its symbol demangler (about 75 KB of the
// program's code together). Here each one says what went wrong in one
// line on the standard error and ends the process with status 3, as the
// library's would once nothing catches its exception. The normal programs
// keep the library's.
//
// Every routine that the library's functexcept.o defines and the show
// reaches must be here: one left out brings that object back and the link
// fails with two definitions of the others, rather than taking a second
// form silently. The same holds for the two formatting entries below.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>

#include <windows.h>

#include "platform/sync.h"

namespace {

[[noreturn]] void stop(const char* what) {
    std::fputs("kelvarin: ", stderr);
    std::fputs(what, stderr);
    std::fputs("\n", stderr);
    std::fflush(nullptr);
    std::_Exit(3);
}

}  // namespace

namespace std {

void __throw_bad_exception() { stop("internal error (bad exception)"); }
void __throw_bad_alloc() { stop("out of memory"); }
void __throw_bad_array_new_length() { stop("out of memory (array length)"); }
void __throw_bad_cast() { stop("internal error (bad cast)"); }
void __throw_bad_typeid() { stop("internal error (bad type id)"); }
void __throw_logic_error(const char* what) { stop(what); }
void __throw_domain_error(const char* what) { stop(what); }
void __throw_invalid_argument(const char* what) { stop(what); }
void __throw_length_error(const char* what) { stop(what); }
void __throw_out_of_range(const char* what) { stop(what); }
void __throw_out_of_range_fmt(const char* what, ...) { stop(what); }
void __throw_runtime_error(const char* what) { stop(what); }
void __throw_range_error(const char* what) { stop(what); }
void __throw_overflow_error(const char* what) { stop(what); }
void __throw_underflow_error(const char* what) { stop(what); }
void __throw_system_error(int) { stop("a system call of the thread library failed"); }
void __throw_bad_function_call() { stop("internal error (empty function called)"); }

}  // namespace std

namespace __gnu_cxx {

void __verbose_terminate_handler() { stop("internal error (terminate)"); }

}  // namespace __gnu_cxx

// Formatted output through the system's C library (msvcrt) instead of the
// C99 formatter that the C++ library's headers choose (__USE_MINGW_ANSI_STDIO:
// 17 KB of formatting and floating-point conversion code). The show's own
// formats are %s, %d, %u, %lu and %08x, which both write alike; the sizes
// and 64-bit forms that only the C99 formatter knows (%zu, %llu) are in the
// render tool and the headless backend, not in this program. The C99
// contract of vsnprintf (the length it needed, a terminated string) is kept.
extern "C" int systemVfprintf(std::FILE*, const char*, va_list) __asm__("vfprintf");
extern "C" int systemVsnprintf(char*, std::size_t, const char*, va_list) __asm__("_vsnprintf");
extern "C" int systemVscprintf(const char*, va_list) __asm__("_vscprintf");

extern "C" int __mingw_vfprintf(std::FILE* file, const char* format, va_list arguments) {
    return systemVfprintf(file, format, arguments);
}

extern "C" int __mingw_vsnprintf(char* out, std::size_t size, const char* format, va_list arguments) {
    va_list counted;
    va_copy(counted, arguments);
    int needed = systemVscprintf(format, counted);
    va_end(counted);
    if (size > 0) {
        systemVsnprintf(out, size - 1, format, arguments);
        out[needed >= 0 && std::size_t(needed) < size ? std::size_t(needed) : size - 1] = '\0';
    }
    return needed;
}

// Memory: the C library's, and its failure the line above.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    stop("out of memory");
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

// The per-thread variables (thread_local): this compiler reaches each one
// through __emutls_get_address with a record of its size, alignment and
// first value. The C++ runtime's own form keeps them with its POSIX threads
// library; this one keeps them in one system thread-local slot: a table per
// thread, indexed by the number each variable is given on its first use,
// of blocks made on a thread's first use of the variable. A thread's
// blocks are left at its end (the show starts a handful of threads).
namespace {

struct ThreadLocalRecord {  // the compiler's layout
    uintptr_t size;
    uintptr_t align;
    uintptr_t number;  // 0 until the first use anywhere, then 1, 2, ...
    const void* initial;  // the first value, or null for zeros
};

DWORD threadLocalSlot;
uintptr_t threadLocalsNumbered;
PlatformMutex threadLocalsMutex;  // held while a variable is given its number

// Each thread's table: its capacity, then the blocks by number.
void** grownTable(void** table, uintptr_t number) {
    uintptr_t had = table ? uintptr_t(table[0]) : 0;
    uintptr_t capacity = number * 2 > 8 ? number * 2 : 8;
    auto** grown = static_cast<void**>(std::realloc(table, (capacity + 1) * sizeof(void*)));
    if (!grown) stop("out of memory (thread-local variables)");
    std::memset(grown + had + 1, 0, (capacity - had) * sizeof(void*));
    grown[0] = reinterpret_cast<void*>(capacity);
    return grown;
}

}  // namespace

extern "C" void* __emutls_get_address(ThreadLocalRecord* variable) {
    uintptr_t number = __atomic_load_n(&variable->number, __ATOMIC_ACQUIRE);
    if (!number) {
        PlatformLock lock(threadLocalsMutex);
        if (!threadLocalsNumbered) {
            threadLocalSlot = TlsAlloc();
            if (threadLocalSlot == TLS_OUT_OF_INDEXES) stop("no thread-local slot");
        }
        number = variable->number;
        if (!number) {
            number = ++threadLocalsNumbered;
            __atomic_store_n(&variable->number, number, __ATOMIC_RELEASE);
        }
    }
    // TlsGetValue clears the thread's last error: the caller may be between
    // a failed call and its GetLastError.
    DWORD lastError = GetLastError();
    auto** table = static_cast<void**>(TlsGetValue(threadLocalSlot));
    if (!table || uintptr_t(table[0]) < number) {
        table = grownTable(table, number);
        TlsSetValue(threadLocalSlot, table);
    }
    if (!table[number]) {
        uintptr_t align = variable->align > 0 ? variable->align : 1;
        auto* block = static_cast<char*>(std::calloc(1, variable->size + align));
        if (!block) stop("out of memory (thread-local variables)");
        block += (align - uintptr_t(block) % align) % align;
        if (variable->initial) std::memcpy(block, variable->initial, variable->size);
        table[number] = block;
    }
    SetLastError(lastError);
    return table[number];
}
