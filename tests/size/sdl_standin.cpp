// A stand-in for the SDL library with none of its functions, found by
// name (libSDL2-2.0.so.0) through LD_LIBRARY_PATH: the program loads, and
// its first call into SDL finds no symbol (tests/size/missing_symbol.sh).
// One function of its own, so that the library is not empty.
extern "C" int klv_sdl_standin() { return 0; }
