// What both implementations of ReplacementFile share: the first failure
// sticks, and the temporary file's name.
#include "saving/ReplacementFile.h"

#include "saving/TemporaryName.h"

// error_ doubles as the failed flag that write, seek and commit test first, so reason must not be
// empty.
int ReplacementFile::fail(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    return -1;
}

std::string temporaryName(const std::string& targetName, const unsigned char (&random)[kRandomBytes]) {
    static const char kHex[] = "0123456789abcdef";
    std::string name = "." + targetName + ".";
    for (unsigned char byte : random) {
        // High digit first: 0xA7 becomes "a7".
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name + ".tmp";
}

void splitPath(const std::string& path, const char* separators, std::string& directory, std::string& name) {
    const size_t slash = path.find_last_of(separators);
    if (slash == std::string::npos) {
        directory.clear();
        name = path;
    } else {
        // Keeping the separator splits "/b.png" into "/" and "b.png"; an empty directory would
        // mean the working directory instead.
        directory = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}
