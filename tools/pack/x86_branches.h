// Two x86 branch filters: the LZMA payload's (liblzma's filter, undone
// here) and the context-mixing payload's (the call filter, both ways).
//
// The LZMA payload's filter, reversed. Before compression the filter turns the
// relative targets of x86 call and jump instructions (E8/E9 and a 32-bit
// offset) into absolute ones, so that repeated calls of one function become
// repeated bytes; after decoding, this turns them back. Like the decoder it
// needs no library, so that any stub can link it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Undoes the filter on a whole buffer that the filter saw from offset 0.
void x86BranchesDecode(uint8_t* data, size_t size);

// The call filter: each call (E8) whose 32-bit offset is near (its top
// byte 00 or FF, a target within 16 MiB) gets the absolute target instead,
// on 25 bits, its top byte again 00 or FF by bit 24; other bytes stay, and
// the four bytes after any E8 are not looked at again. Unlike the
// LZMA payload's filter it leaves jumps (E9) alone and has no look-back,
// which the context-mixing coder codes smaller, and its reverse is a few
// bytes of the stub. Each undoes the other on a buffer seen from offset 0.
void x86CallsEncode(uint8_t* data, size_t size);
void x86CallsDecode(uint8_t* data, size_t size);
