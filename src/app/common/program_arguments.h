// A program's words as UTF-8, the form every name in the programs has. On
// POSIX systems they are argv itself. On Windows the C runtime's argv is in
// the system's code page, which holds only some letters (a folder named
// with Ω or ж would come out as "?"): the words are read from the system's
// UTF-16 command line instead.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
// In program_arguments_win32.cpp; argc and argv are not used.
std::vector<std::string> programArguments(int argc, char** argv);
#else
inline std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
#endif

// Pointers to the words for a reader of argv, with the null after the last.
inline std::vector<char*> argumentPointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}
