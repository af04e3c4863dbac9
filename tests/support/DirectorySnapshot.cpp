#include "DirectorySnapshot.h"

#include "TempDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {
void addEntries(const std::string& root, const std::string& below, DirectorySnapshot& snapshot) {
    const std::string directory = below.empty() ? root : root + "/" + below;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = item.path().filename().string();
        const std::string relative = below.empty() ? name : below + "/" + name;
        const std::string path = root + "/" + relative;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        DirectoryEntry entry;
        entry.mode = info.st_mode & 07777;
        entry.inode = info.st_ino;
        if (S_ISLNK(info.st_mode)) {
            entry.kind = "symbolic link";
            std::vector<char> text(4096);
            const ssize_t length = readlink(path.c_str(), text.data(), text.size());
            if (length > 0) entry.content.assign(text.data(), static_cast<size_t>(length));
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = "directory";
            addEntries(root, relative, snapshot);
        } else if (S_ISREG(info.st_mode)) {
            entry.kind = "file";
            entry.content = readTextFile(path);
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
        if (ignored.count(name)) continue;
        const auto found = after.find(name);
        if (found == after.end()) {
            note(removed, name);
        } else if (!(found->second == entry)) {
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
