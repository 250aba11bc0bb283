// Every file of every program is binary on Windows: the C library would
// otherwise turn each LF written into CR LF (and back on reading), in the
// cache files, the index, the WAV files and the standard streams alike. Set
// before main, in every program, since the show library is in each.
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

namespace {

struct BinaryStreams {
    BinaryStreams() {
        _fmode = _O_BINARY;
        for (int descriptor = 0; descriptor <= 2; ++descriptor) _setmode(descriptor, _O_BINARY);
    }
};
const BinaryStreams binaryStreams;

}  // namespace
