// The size build's start-up resolution of its SDL imports (the list and
// the jumps are in imports_elf.S): dlopen of each library named there,
// dlsym of each routine into its slot, before main calls any of them. A
// library or routine that cannot be found ends the program with one line
// naming it and status 127, the status a shell gives a program it cannot
// run, and nothing else is done. dlopen and dlsym are the C library's own,
// the one interface every glibc since 2.34 exports from libc.so.6 itself.
#if defined(KELVARIN_SIZE_BUILD) && defined(__linux__) && defined(__x86_64__)
#include "app/show/imports.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
extern const char klv_import_names[];
extern void* klv_import_slots[];
}

namespace {

const char* nextName(const char* name) { return name + std::strlen(name) + 1; }

[[noreturn]] void cannotRun(const char* what, const char* name) {
    std::fprintf(stderr, "kelvarin: %s%s\n", what, name);
    std::_Exit(127);
}

}  // namespace

void resolveImports() {
    void** slot = klv_import_slots;
    for (const char* library = klv_import_names; *library;) {
        void* handle = dlopen(library, RTLD_NOW);
        if (!handle) cannotRun("cannot load ", dlerror());
        const char* name = nextName(library);
        for (; *name; name = nextName(name)) {
            void* address = dlsym(handle, name);
            if (!address) cannotRun("undefined symbol: ", name);
            *slot++ = address;
        }
        library = name + 1;
    }
}
#endif
