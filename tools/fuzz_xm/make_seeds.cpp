// Writes the fuzz target's seed corpus with the tests' XM writer: small
// modules using packed and plain cells, 8- and 16-bit samples, both loop
// kinds, envelopes with sustain and loop, and the implemented effects.
#include "app/common/standard_streams.h"
#include "xm_writer.h"
#include "app/common/wav.h"

#include <cstdio>
#include <string>

namespace {

bool save(const std::string& dir, const char* name, const XmModule& m) {
    const auto bytes = writeXm(m);
    const std::string path = dir + "/" + name;
    return writeFileBytes(path.c_str(), bytes.data(), bytes.size());
}

XmModule shrunk(XmModule m, size_t values) {
    for (XmInstrument& ins : m.instruments)
        for (XmSample& s : ins.samples) {
            s.values.resize(values);
            if (s.loopType) {
                s.loopStart = uint32_t(values / 4);
                s.loopLength = uint32_t(values / 2);
            }
        }
    for (XmPattern& p : m.patterns) {
        p.rows = 16;
        p.cells.resize(size_t(16) * m.channels);
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    XmModule busy = shrunk(busyModule(4, 3), 64);
    XmModule plain = busy;
    for (XmPattern& p : plain.patterns) p.packed = false;
    XmModule empty;
    empty.channels = 2;
    empty.patterns.push_back(XmPattern{4, {}});
    XmModule keyOffs = shrunk(busyModule(2, 1), 32);
    keyOffs.patterns[0].cells[2] = XmCell{97, 0, 0, 0x14, 0};
    keyOffs.tempo = 6;
    bool ok = save(dir, "busy.xm", busy) && save(dir, "plain.xm", plain) && save(dir, "empty.xm", empty) &&
              save(dir, "keyoffs.xm", keyOffs);
    return ok ? 0 : 1;
}
