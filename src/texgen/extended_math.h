// The transcendental functions of the texture code, on Extended, with the
// same bits on every machine: each is evaluated in 128-bit arithmetic of its
// own (argument reduction with 2/pi and ln 2 to enough bits, then a series)
// and rounded once to the extended format. The result is the correctly
// rounded value unless the exact one lies within about 2^-115 (relative) of
// a point halfway between two extended values; no such case is known to the
// textures. Special values follow the C library's conventions (sin of an
// infinity is NaN, pow(x, 0) = 1, atan2 of signed zeros, ...).
#pragma once

#include "texgen/extended.h"

Extended extendedSin(Extended x);
Extended extendedCos(Extended x);
Extended extendedExp(Extended x);
Extended extendedPow(Extended x, Extended y);
Extended extendedAtan2(Extended y, Extended x);

