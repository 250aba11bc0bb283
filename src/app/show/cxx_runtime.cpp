// The few pieces of the C++ runtime that the size build's kelvarin still
// calls, defined here so that kelvarin-64k needs no shared C++ library:
// allocation over malloc and the library's reports of impossible sizes
// (the guards of local statics are in static_guards.cpp). The size build
// has no exceptions: where the normal build would throw and end in
// std::terminate, this says one line and aborts. The normal build takes
// the C++ library's own.
//
// Also the program's entry, in place of the C library's start files (the
// size build links with -nostartfiles): _start hands the stack's argument
// count and vector to __libc_start_main with main, which runs the
// program's constructors from its dynamic section and calls exit with
// main's status, as the C library's own entry does (its current form,
// with no init or fini routine of ours).
#if defined(KELVARIN_SIZE_BUILD) && defined(__linux__)
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "kelvarin: %s\n", what);
    std::abort();
}

void* allocate(std::size_t bytes) {
    void* memory = std::malloc(bytes ? bytes : 1);
    if (!memory) fail("out of memory");
    return memory;
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace std {
// Called by the containers' templates for sizes that cannot be had.
void __throw_bad_alloc() { fail("out of memory"); }
void __throw_bad_array_new_length() { fail("out of memory"); }
void __throw_length_error(const char* what) { fail(what); }
void __throw_logic_error(const char* what) { fail(what); }
}  // namespace std

extern "C" {

// The handle of this program for __cxa_atexit (the start files' own is a
// null pointer too: an executable is never unloaded).
__attribute__((visibility("hidden"))) void* __dso_handle = nullptr;

#if defined(__x86_64__)
int main(int argc, char** argv);
int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*exitRoutine)(), void* stackEnd);

// On entry: the argument count at the stack pointer, the vector after it;
// rdx the dynamic linker's exit routine. The frame pointer is zeroed (the
// outermost frame), the stack aligned to 16 bytes for the call. main and
// __libc_start_main are operands, so that the link-time optimiser sees
// them used.
[[gnu::naked, gnu::used]] void _start() {
    asm(R"(
    xor %%ebp, %%ebp
    mov %%rdx, %%r9            # the dynamic linker's exit routine
    pop %%rsi                  # argc
    mov %%rsp, %%rdx           # argv
    and $-16, %%rsp
    push %%rax                 # keeps the alignment
    push %%rsp                 # the stack's end
    xor %%r8d, %%r8d           # no fini routine
    xor %%ecx, %%ecx           # no init routine: the dynamic section's
    mov %0, %%edi
    call %P1
    hlt                        # __libc_start_main does not return
    )" ::"i"(main), "i"(__libc_start_main));
}
#endif

}  // extern "C"
#endif
