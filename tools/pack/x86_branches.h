// The x86 branch filter's reverse. Before compression the filter turns the
// relative targets of x86 call and jump instructions (E8/E9 and a 32-bit
// offset) into absolute ones, so that repeated calls of one function become
// repeated bytes; after decoding, this turns them back. Like the decoder it
// needs no library, so that any stub can link it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Undoes the filter on a whole buffer that the filter saw from offset 0.
void x86BranchesDecode(uint8_t* data, size_t size);
