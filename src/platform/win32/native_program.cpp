// What a Windows program does at start-up: the console of the program that
// started it, and a start-up error shown where the user will see it (its
// words come from app/common/program_arguments.h).
#include "platform/win32/native.h"

#include <windows.h>

#include <cstdio>

namespace {

// A handle that already goes somewhere (a file, a pipe, a console).
bool leadsSomewhere(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool attachParentConsole() {
    bool out = leadsSomewhere(STD_OUTPUT_HANDLE), error = leadsSomewhere(STD_ERROR_HANDLE);
    if (out && error) return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return error;
    if (!out) std::freopen("CONOUT$", "wb", stdout);
    if (!error) std::freopen("CONOUT$", "wb", stderr);
    return true;
}

void reportStartupError(const std::string& text, bool toConsole) {
    if (toConsole) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(count > 0 ? count : 1), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), count);
    MessageBoxW(nullptr, wide.c_str(), L"kelvarin", MB_OK | MB_ICONERROR);
}
