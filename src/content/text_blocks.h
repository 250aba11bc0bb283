// The text blocks drawn into the text textures: 8 lines of 16 characters
// each, space-padded, no terminator.
#pragma once

constexpr int textBlockCount = 5;
constexpr int textBlockChars = 128;

// Each block is held as a string literal; its terminator is never read.
extern const char textBlocks[textBlockCount][textBlockChars + 1];
