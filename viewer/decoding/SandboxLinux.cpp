#include "decoding/Sandbox.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

namespace {
// Calls that change nothing outside the process, or only touch what it has
// (closing a descriptor of its own included), by name: each architecture
// has its own numbers and its own set, and the C library picks among them
// (the 32-bit ones seek with _llseek and read the clock with
// clock_gettime64). A name the architecture lacks is left out.
const char* const kAllowed[] = {
    "read", "readv", "pread64", "write", "writev", "lseek", "_llseek", "fstat", "fstat64", "close",
    "brk", "munmap", "mremap", "madvise", "futex", "futex_time64", "sched_yield", "getpid", "gettid",
    "clock_gettime", "clock_gettime64", "rt_sigreturn", "sigreturn", "rt_sigprocmask", "rt_sigaction",
    "sigaltstack", "exit", "exit_group",
    // Only reads the machine's memory and load figures; reading a TIFF calls it.
    "sysinfo",
};

// The C library's fstat on a descriptor: a stat call on it with an empty
// path, with the flags in argument 3 (statx: argument 2).
struct StatCall {
    const char* name;
    unsigned flagsArgument;
};
const StatCall kStatCalls[] = {{"newfstatat", 3}, {"fstatat64", 3}, {"statx", 2}};

int resolve(const char* name) { return seccomp_syscall_resolve_name_arch(SCMP_ARCH_NATIVE, name); }

// libseccomp numbers the calls an architecture lacks below zero.
bool exists(int call) { return call >= 0; }
}  // namespace

bool enterDecoderSandbox(int pixelObject) {
    if (!decoderSandboxAvailable()) return true;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter) return false;
    bool built = true;
    const auto allow = [&](int call, unsigned conditions, const scmp_arg_cmp* condition) {
        if (exists(call))
            built = built && seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, conditions, condition) == 0;
    };
    for (const char* name : kAllowed) allow(resolve(name), 0, nullptr);
    // Memory, but no code: a decoder bug cannot map in instructions of its
    // own. Where mmap2 exists, mmap is the old call that passes its arguments
    // in memory, out of a filter's sight, and stays forbidden. Shared memory
    // is the pixel object's alone.
    const scmp_arg_cmp noCode{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
    const int mmap2 = resolve("mmap2");
    const int mapCall = exists(mmap2) ? mmap2 : resolve("mmap");
    const scmp_arg_cmp privateMemory[] = {noCode, {3, SCMP_CMP_MASKED_EQ, MAP_SHARED, 0}};
    allow(mapCall, 2, privateMemory);
    allow(resolve("mprotect"), 1, &noCode);
    if (pixelObject >= 0) {
        const scmp_datum_t object = static_cast<scmp_datum_t>(pixelObject);
        // Not anonymous: that ignores the descriptor it names.
        const scmp_arg_cmp objectMemory[] = {noCode, {3, SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS, 0},
                                             {4, SCMP_CMP_EQ, object, 0}};
        allow(mapCall, 3, objectMemory);
        // Its size, and its seals; the 32-bit C libraries call the 64 forms.
        const scmp_arg_cmp itsSize{0, SCMP_CMP_EQ, object, 0};
        for (const char* name : {"ftruncate", "ftruncate64"}) allow(resolve(name), 1, &itsSize);
        const scmp_arg_cmp itsSeals[] = {itsSize, {1, SCMP_CMP_EQ, F_ADD_SEALS, 0}};
        for (const char* name : {"fcntl", "fcntl64"}) allow(resolve(name), 2, itsSeals);
    }
    for (const StatCall& call : kStatCalls) {
        const scmp_arg_cmp emptyPath{call.flagsArgument, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH};
        allow(resolve(call.name), 1, &emptyPath);
    }
    // abort() signals the process itself, and only that: with a fault, never
    // a stop, which the viewer would wait out for ever (stopped time does not
    // count against the decoder).
    const scmp_arg_cmp itself{0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()), 0};
    for (const int fault : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGKILL}) {
        const scmp_arg_cmp both[] = {itself, {2, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fault), 0}};
        allow(resolve("tgkill"), 2, both);
    }
    built = built && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return built;
}

bool decoderSandboxAvailable() {
    // Whether the kernel can kill a process from a filter; fails where the
    // call is missing (old kernels, valgrind) or filters are not built in.
    const unsigned action = SECCOMP_RET_KILL_PROCESS;
    return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}
