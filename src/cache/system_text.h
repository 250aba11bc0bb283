// Where the program's UTF-8 strings meet a system that speaks UTF-16
// (Windows): paths converted both ways, and the system's error codes as the
// errno values the rest of the program reports with strerror.
#pragma once

#include <string>

std::wstring widePath(const std::string& path);
std::string narrowPath(const wchar_t* path);
int errnoFromSystemError(unsigned long error);
