#pragma once

#include <cstddef>
#include <optional>

// The bytes this process has mapped now, as the kernel counts them against
// RLIMIT_AS, measured without /proc (which minimal chroots, containers and
// sandboxes lack): with the soft limit at L, one more page maps only while
// the mappings stay within L, so a search over L finds the count to the page.
// Nothing where no such limit holds (qemu-user keeps it for itself). The
// soft limit is as it was afterwards. For a process of one thread: another's
// mappings would fail while the search runs.
std::optional<size_t> mappedAddressSpace();

// Bounds the address space at what is mapped now plus `bytes`, for good (the
// hard limit too, never above a limit already set). False where no limit holds.
bool limitAddressSpace(size_t bytes);
