/*
 * Converts text between UTF-8 and Windows' UTF-16 by calling each conversion twice, first for the
 * length and then to fill a string of that size.
 */
#include "WindowsText.h"

#include <cstring>

#include <windows.h>

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    // The explicit byte count keeps a terminator out of the result; a failed conversion gives
    // length 0 and so an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string systemText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        utf8.resize(static_cast<size_t>(size > 0 ? size : 0));
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], size, nullptr, nullptr);
    }
    // The system allocated this buffer; after a failed call it is still null, which LocalFree
    // accepts.
    LocalFree(text);
    while (!utf8.empty() && std::strchr("\r\n. ", utf8.back())) utf8.pop_back();
    // A message that is missing or trimmed to nothing becomes, for code 5, "error 5".
    return utf8.empty() ? "error " + std::to_string(code) : utf8;
}
