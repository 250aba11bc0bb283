// The x86 branch filters (x86_branches.h). The LZMA payload's, reversed: The filter looks at
// every E8 or E9 byte; it converts the four bytes after it when their top
// byte is 00 or FF (a near target) and the bytes just before did not look
// like the start of such an instruction too. `recent` keeps, one bit per
// byte, which of the last three bytes before the current one were E8/E9
// bytes left as they were, the filter's test for that. Converted
// instructions are skipped whole.
#include "x86_branches.h"

namespace {

bool nearTop(uint32_t b) { return b == 0 || b == 0xFF; }

}  // namespace

void x86BranchesDecode(uint8_t* data, size_t size) {
    // Which patterns of recent unconverted E8/E9 bytes still allow a
    // conversion, and which byte of the target a pattern makes the filter
    // test once more.
    static const bool allowed[8] = {true, true, true, false, true, false, false, false};
    static const uint32_t byteToTest[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    if (size < 5) return;
    uint32_t recent = 0;
    size_t previous = 0;  // where the last E8/E9 byte was, less 5 at the start
    bool seenOne = false;
    for (size_t i = 0; i + 5 <= size;) {
        uint8_t opcode = data[i];
        if (opcode != 0xE8 && opcode != 0xE9) {
            ++i;
            continue;
        }
        size_t gap = seenOne ? i - previous : i + 5;
        seenOne = true;
        previous = i;
        if (gap > 5) {
            recent = 0;
        } else {
            for (size_t k = 0; k < gap; ++k) recent = (recent & 0x77) << 1;
        }
        uint32_t top = data[i + 4];
        if (nearTop(top) && allowed[(recent >> 1) & 7] && (recent >> 1) < 0x10) {
            uint32_t source = top << 24 | uint32_t(data[i + 3]) << 16 | uint32_t(data[i + 2]) << 8 | data[i + 1];
            const uint32_t here = uint32_t(i + 5);
            uint32_t target;
            for (;;) {
                target = source - here;
                if (recent == 0) break;
                uint32_t shift = 24 - byteToTest[recent >> 1] * 8;
                if (!nearTop((target >> shift) & 0xFF)) break;
                source = target ^ ((1u << (shift + 8)) - 1);
            }
            // The top byte is stored as 00 or FF by the target's bit 24.
            data[i + 4] = uint8_t(~(((target >> 24) & 1) - 1));
            data[i + 3] = uint8_t(target >> 16);
            data[i + 2] = uint8_t(target >> 8);
            data[i + 1] = uint8_t(target);
            i += 5;
            recent = 0;
        } else {
            ++i;
            recent |= 1;
            if (nearTop(top)) recent |= 0x10;
        }
    }
}

namespace {

// The call filter one way: `step` adds (encoding) or takes away (decoding)
// the address after each converted call. Its offset is taken within 25
// bits and kept so, sign-extended from bit 24: a near offset stays one of
// the same range, so the decoder finds the same calls. The four bytes
// after every E8 are skipped, converted or not: a conversion never
// changes the top byte an earlier E8 was judged by.
void x86Calls(uint8_t* data, size_t size, uint32_t sign) {
    for (size_t i = 0; i + 5 <= size; ++i) {
        uint8_t* at = data + i;
        if (at[0] != 0xE8) continue;
        i += 4;  // now at the call's last byte: the address after it is i + 1
        if (!nearTop(at[4])) continue;
        uint32_t offset = at[1] | uint32_t(at[2]) << 8 | uint32_t(at[3]) << 16 | uint32_t(at[4]) << 24;
        offset += sign * uint32_t(i + 1);
        offset = uint32_t(int32_t(offset << 7) >> 7);
        for (int k = 1; k <= 4; ++k, offset >>= 8) at[k] = uint8_t(offset);
    }
}

}  // namespace

void x86CallsEncode(uint8_t* data, size_t size) { x86Calls(data, size, 1); }

void x86CallsDecode(uint8_t* data, size_t size) { x86Calls(data, size, uint32_t(-1)); }
