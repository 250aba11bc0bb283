// The size build's imports from SDL (imports.cpp, imports_elf.S): main
// calls resolveImports first, before any SDL routine. It returns only when
// every one was found; otherwise it says which was not and ends the
// program with status 127. The normal build links SDL as usual.
#pragma once

#if defined(KELVARIN_SIZE_BUILD) && defined(__linux__) && defined(__x86_64__)
#define KLV_RESOLVED_IMPORTS 1
void resolveImports();
#endif
