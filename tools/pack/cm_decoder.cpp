// The context-mixing decoder (cm_stream.h), for the stubs.
#include "cm_stream.h"

#include "cm_model.h"

namespace cm {

bool readSettings(const uint8_t* header, Settings& s) {
    // The fields are filled in even when the header is refused, so use them only after true. A
    // last byte of 0x25 gives count limit 255 and mixer rate 5.
    s.models = header[0] | uint32_t(header[1]) << 8;
    s.tableBits = header[2];
    s.countLimit = 1023u >> (header[3] >> 4);
    s.mixerRate = header[3] & 15;
    return s.models != 0 && s.models < (1u << modelCount) && s.tableBits >= minTableBits &&
           s.tableBits <= maxTableBits && (header[3] >> 4) <= 6 && s.mixerRate != 0;
}

void writeSettings(const Settings& s, uint8_t* header) {
    // Only limits of the form 1023 >> n survive the round trip; 300 is stored as 255.
    uint32_t limitCode = 0;
    while ((1023u >> limitCode) > s.countLimit) ++limitCode;
    header[0] = uint8_t(s.models);
    header[1] = uint8_t(s.models >> 8);
    header[2] = uint8_t(s.tableBits);
    header[3] = uint8_t(limitCode << 4 | s.mixerRate);
}

size_t workspaceBytes(const Settings& settings) { return layoutOf(settings).total; }

// The workspace must hold workspaceBytes for the same settings, and out must hold size bytes.
bool decode(const uint8_t* in, size_t inSize, uint8_t* workspace, uint8_t* out, size_t size) {
    Settings s;
    if (inSize < headerBytes || !readSettings(in, s)) return false;
    Model m;
    start(m, s, workspace, out);
    size_t at = headerBytes;
    Interval range = {0, 0xFFFFFFFF};
    uint32_t x = 0;  // where the code lies in the interval
    // Past the end of the input, zero bytes are taken instead.
    for (int i = 0; i < 4; ++i) x = x << 8 | (at < inSize ? in[at++] : 0);
    for (size_t i = 0; i < size; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            uint32_t middle = middleOf(range, predict(m));
            int y = x <= middle;
            narrow(range, middle, y);
            // Must follow predict, and gets the decoded bit so that the next prediction builds on
            // it.
            update(m, y);
            // Each byte leaving the interval brings one into x, keeping the two aligned.
            for (uint8_t top; shiftOut(range, top);) x = x << 8 | (at < inSize ? in[at++] : 0);
        }
    }
    return true;
}

}  // namespace cm
