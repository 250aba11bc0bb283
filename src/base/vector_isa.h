// The one switch for the hand-written vector code: KELVARIN_SSE2 is 1 where
// the compiler targets SSE2 (every x86-64 build) and the intrinsics header is
// then included here; elsewhere it is 0 and every site uses its plain form,
// which gives the same bytes (the tests compare the two where both exist).
// The size build (KELVARIN_SIZE_BUILD) takes the plain forms too: they are
// the shorter code, and fast enough for the show.
#pragma once

#if defined(__SSE2__) && !defined(KELVARIN_SIZE_BUILD)
#define KELVARIN_SSE2 1
#include <emmintrin.h>
#else
#define KELVARIN_SSE2 0
#endif
