// The one switch for the hand-written vector code. Exactly one of these is 1
// when the compiler targets that vector unit, and its intrinsics header is
// then included here:
//
//   KELVARIN_SSE2    x86 with SSE2 (every x86-64 build; i686 with -msse2)
//   KELVARIN_NEON    ARM with NEON: every AArch64 build, and a 32-bit ARM
//                    build whose compiler targets NEON (-mfpu=neon); the
//                    choice is made when building, Debian's armhf baseline
//                    has no NEON and gets the plain forms
//
// KELVARIN_NEON_FLOAT is 1 where the NEON float lanes give the same results
// as the scalar unit: on AArch64, whose vector unit keeps denormals and has
// double lanes. 32-bit NEON flushes denormal floats to zero, so there the
// float sites keep their plain forms and only the integer ones use NEON.
//
// The size build (KELVARIN_SIZE_BUILD) takes the plain forms everywhere:
// they are the shorter code, and fast enough for the show.
//
// Elsewhere every site uses its plain form, which gives the same bytes (the
// tests compare the two where both exist). vectorIsaName names the active
// set for the tests and the benchmarks.
#pragma once

#if defined(__SSE2__) && !defined(KELVARIN_SIZE_BUILD)
#define KELVARIN_SSE2 1
#define KELVARIN_NEON 0
#define KELVARIN_NEON_FLOAT 0
#include <emmintrin.h>
#elif defined(__ARM_NEON) && !defined(KELVARIN_SIZE_BUILD)
#define KELVARIN_SSE2 0
#define KELVARIN_NEON 1
#if defined(__aarch64__)
#define KELVARIN_NEON_FLOAT 1
#else
#define KELVARIN_NEON_FLOAT 0
#endif
#include <arm_neon.h>
#else
#define KELVARIN_SSE2 0
#define KELVARIN_NEON 0
#define KELVARIN_NEON_FLOAT 0
#endif

#define KELVARIN_VECTOR (KELVARIN_SSE2 || KELVARIN_NEON)

inline constexpr const char* vectorIsaName = KELVARIN_SSE2 ? "sse2" : KELVARIN_NEON ? "neon" : "plain";
