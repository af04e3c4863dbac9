#pragma once

#include <map>
#include <set>
#include <string>

// What a directory tree holds, as far as a program could change it: each
// entry's kind, its bytes or a link's text, its mode and its inode (so a
// hard link's file is known by its identity).
struct DirectoryEntry {
    std::string kind;
    std::string content;
    unsigned mode = 0;
    unsigned long long inode = 0;
    bool operator==(const DirectoryEntry& o) const {
        return kind == o.kind && content == o.content && mode == o.mode && inode == o.inode;
    }
};
// Keyed by the path below the directory, "sub/name" for a nested entry.
using DirectorySnapshot = std::map<std::string, DirectoryEntry>;

// Reads every entry without following any link.
DirectorySnapshot snapshotOf(const std::string& directory);

// "added a; removed b; changed c", leaving out the names in `ignored`; empty
// when the two are the same.
std::string describeChanges(const DirectorySnapshot& before, const DirectorySnapshot& after,
                            const std::set<std::string>& ignored = {});
