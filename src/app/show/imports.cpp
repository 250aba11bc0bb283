// The size build's start-up resolution of its imports from SDL and the
// maths library (the list and the jumps are in imports_elf.S): dlopen of
// each library named there, dlsym of each routine into its slot, before
// anything calls them. A library or routine that cannot be found ends the
// program with one line naming it and status 127, the status a shell gives
// a program it cannot run, and nothing else is done. dlopen, dlsym and
// dlvsym (a routine in the version the program was built against) are the
// C library's own, exported by libc.so.6 itself since glibc 2.34; the C
// library stays the one import of the dynamic linker. The normal build
// links SDL and the maths library as usual.
#if defined(KELVARIN_SIZE_BUILD) && defined(__linux__) && defined(__x86_64__)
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

void resolveImports() {
    void** slot = klv_import_slots;
    for (const char* library = klv_import_names; *library;) {
        void* handle = dlopen(library, RTLD_NOW);
        if (!handle) cannotRun("cannot load ", dlerror());
        const char* version = nullptr;
        const char* name = nextName(library);
        for (; *name; name = nextName(name)) {
            if (*name == '@') {
                version = name + 1;
                continue;
            }
            void* address = version ? dlvsym(handle, name, version) : dlsym(handle, name);
            if (!address) cannotRun("undefined symbol: ", name);
            *slot++ = address;
        }
        library = name + 1;
    }
}

}  // namespace

// Run before every static initialiser of the show (they call the maths
// routines): the first entry of the program's initialiser list, which the
// link orders by the number after the name. A constructor attribute with
// that priority is not enough: the link-time optimiser merges it into the
// one initialiser of the whole program, after the others.
[[gnu::used, gnu::section(".init_array.00101")]] void (*const resolveImportsFirst)() = resolveImports;
#endif
