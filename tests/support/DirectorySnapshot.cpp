/*
 * Turns a directory tree into a sorted map from relative path to entry, and words the difference
 * between two such maps. addEntries recurses through the tree and fills the one map that
 * snapshotOf created, while describeChanges reads two finished maps and never touches the disk.
 * The intended order is one snapshot before an action, one after it, then the comparison.
 */
#include "DirectorySnapshot.h"

#include "TempDirectory.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <utility>

namespace {
namespace fs = std::filesystem;

// A file's identity on its file system (a hard link shares its file's); 0
// on Windows, where the standard library has no way to tell.
unsigned long long identityOf(const fs::path& path) {
#ifdef _WIN32
    (void)path;
    return 0;
#else
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
#endif
}

void addEntries(const std::string& root, const std::string& below, DirectorySnapshot& snapshot) {
    const std::string directory = below.empty() ? root : root + "/" + below;
    std::error_code error;
    // With an error code passed, a directory that cannot be opened gives an empty range, so it
    // appears as an entry without children instead of throwing.
    for (const auto& item : fs::directory_iterator(directory, error)) {
        const std::string name = item.path().filename().string();
        const std::string relative = below.empty() ? name : below + "/" + name;
        const fs::path path = root + "/" + relative;
        // symlink_status does not follow links, so a link to a directory is recorded as a link and
        // never descended into; a link cycle therefore cannot cause endless recursion.
        const fs::file_status status = fs::symlink_status(path, error);
        if (error) continue;
        DirectoryEntry entry;
        entry.mode = static_cast<unsigned>(status.permissions()) & 07777;
        entry.inode = identityOf(path);
        if (fs::is_symlink(status)) {
            entry.kind = "symbolic link";
            entry.content = fs::read_symlink(path, error).string();
        } else if (fs::is_directory(status)) {
            entry.kind = "directory";
            addEntries(root, relative, snapshot);
        } else if (fs::is_regular_file(status)) {
            entry.kind = "file";
            entry.content = readTextFile(path.string());
        } else {
            entry.kind = "other";
        }
        snapshot[relative] = entry;
    }
}
}  // namespace

DirectorySnapshot snapshotOf(const std::string& directory) {
    DirectorySnapshot snapshot;
    addEntries(directory, "", snapshot);
    return snapshot;
}

std::string describeChanges(const DirectorySnapshot& before, const DirectorySnapshot& after,
                            const std::set<std::string>& ignored) {
    std::string added, removed, changed;
    auto note = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : ", ") + name; };
    for (const auto& [name, entry] : before) {
        // Ignored names match whole keys: ignoring "sub" still reports "sub/a".
        if (ignored.count(name)) continue;
        const auto found = after.find(name);
        if (found == after.end()) {
            note(removed, name);
        } else if (!(found->second == entry)) {
            // Both kinds are shown even when they are equal, so a file with new bytes reads "a.txt
            // (file -> file)".
            note(changed, name + " (" + entry.kind + " -> " + found->second.kind + ")");
        }
    }
    for (const auto& [name, entry] : after) {
        if (!ignored.count(name) && !before.count(name)) note(added, name + " (" + entry.kind + ")");
    }
    std::string text;
    const std::pair<const char*, const std::string*> parts[] = {{"added ", &added}, {"removed ", &removed},
                                                                {"changed ", &changed}};
    for (const auto& [label, list] : parts) {
        if (!list->empty()) text += (text.empty() ? "" : "; ") + std::string(label) + *list;
    }
    return text;
}
