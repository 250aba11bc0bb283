// The scenes' random numbers: a 32-bit linear congruential generator whose
// bits 16..30 give values spread evenly over 0..32767. Never seeded; the
// sequence depends only on how many numbers were drawn before.
#include "scenes/shared.h"

uint32_t sceneRandState = 1;

int32_t sceneRand() {
    sceneRandState = sceneRandState * 1103515245u + 12345u;
    return static_cast<int32_t>((sceneRandState >> 16) & 32767u);
}

int32_t randomSpread(int32_t n) {
    int32_t a = sceneRand() % n;
    int32_t b = sceneRand() % n;
    return a - b;
}
