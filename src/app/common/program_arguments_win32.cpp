// The Windows half of programArguments (program_arguments.h): the words of
// the system's UTF-16 command line, split by the system's own rules and
// converted to UTF-8.
#include "app/common/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

std::vector<std::string> programArguments(int, char**) {
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(size_t(bytes > 1 ? bytes : 1), '\0');
        if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), bytes, nullptr, nullptr);
        word.resize(size_t(bytes > 1 ? bytes - 1 : 0));
        words.push_back(word);
    }
    if (wide) LocalFree(wide);
    return words;
}
