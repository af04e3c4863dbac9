/*
 * Gives tests a directory of their own and small helpers to check, write and read files in it. The
 * constructor either leaves path_ naming a directory it has just created or throws, so the
 * destructor never runs with an empty path_. Cleanup reports through an error code that is
 * ignored, so a failed removal does not fail the test.
 */
#include "TempDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

TempDirectory::TempDirectory() {
#ifdef _WIN32
    // Made anew under a random name: creation fails on any name that exists.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate = base / ("kelvor-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) path_ = candidate.u8string();
    }
    if (path_.empty()) throw std::runtime_error("cannot make a directory under " + base.u8string());
#else
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/kelvor-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
    // copy; pattern stays unchanged for the error text.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buffer.data();
#endif
}

TempDirectory::~TempDirectory() {
    if (keep_) return;
    std::error_code error;
    // A test may have made the directory read-only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
    std::filesystem::remove_all(path_, error);
}

// A path that cannot be examined counts as absent, since the error is dropped rather than thrown.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open is caught here too, because the stream stays in its failed state through the
    // write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields no characters, so it reads as an empty string, just like
    // an empty file.
    text << in.rdbuf();
    return text.str();
}
