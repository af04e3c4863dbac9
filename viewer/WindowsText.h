#pragma once

// Text between the program's UTF-8 and Windows: file names and the system's
// own words for an error code.

#include <string>

// UTF-8 as the wide characters of Windows' file functions.
std::wstring widen(const std::string& utf8);
// The system's message for an error code (GetLastError), in UTF-8, without
// the final full stop and line break.
std::string systemText(unsigned long code);
