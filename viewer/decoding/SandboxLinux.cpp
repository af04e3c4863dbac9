#include "decoding/Sandbox.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <initializer_list>

namespace {
// Calls that change nothing outside the process, or only touch what it has
// (closing a descriptor of its own included).
const int kAllowed[] = {
    SCMP_SYS(read),         SCMP_SYS(readv),   SCMP_SYS(pread64),      SCMP_SYS(write),
    SCMP_SYS(writev),       SCMP_SYS(lseek),   SCMP_SYS(fstat),        SCMP_SYS(brk),
    SCMP_SYS(munmap),       SCMP_SYS(mremap),  SCMP_SYS(madvise),      SCMP_SYS(futex),
    SCMP_SYS(sched_yield),  SCMP_SYS(getpid),  SCMP_SYS(gettid),       SCMP_SYS(clock_gettime),
    SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(exit),
    SCMP_SYS(exit_group),   SCMP_SYS(close),
    SCMP_SYS(sigaltstack),
    // Only reads the machine's memory and load figures; reading a TIFF calls it.
    SCMP_SYS(sysinfo),
};
}  // namespace

bool enterDecoderSandbox() {
    if (!decoderSandboxAvailable()) return true;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter) return false;
    bool built = true;
    for (const int call : kAllowed) built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // Memory, but no code: a decoder bug cannot map in instructions of its own.
    const scmp_arg_cmp noCode{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, noCode) == 0;
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, noCode) == 0;
    // glibc's fstat: newfstatat on the descriptor with an empty path.
    const scmp_arg_cmp emptyPath{3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH};
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1, emptyPath) == 0;
    // abort() signals the process itself, and only that: with a fault, never
    // a stop, which the viewer would wait out for ever (stopped time does not
    // count against the decoder).
    const scmp_arg_cmp itself{0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()), 0};
    for (const int fault : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGKILL}) {
        const scmp_arg_cmp signal{2, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fault), 0};
        built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 2, itself, signal) == 0;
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
