// The reviewed table of the built-in textures' CRC-32 values
// (tests/texgen/texture_crc32.txt, "slot crc" per line, # comments), as
// slot -> eight hex digits; empty when the file is missing.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

inline std::map<int, std::string> readTextureCrcTable(const std::string& path) {
    std::map<int, std::string> table;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int index;
        std::string crc;
        fields >> index >> crc;
        table[index] = crc;
    }
    return table;
}
