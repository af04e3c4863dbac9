#pragma once

// What the signal handlers of TerminationPosix.cpp clean up before the program
// ends (Termination.h): registered by the decoder's parent side and by the
// replacement file, POSIX only.

#include <signal.h>
#include <sys/types.h>

#include <cstdint>

// The decoding child, stopped with SIGKILL and reaped should the program end
// while it runs; -1 when there is none.
void setDecoderToStop(pid_t child);

// The named temporary file of a save, removed should the program end before
// it takes the target's place: its name in the directory `directoryFd`, and
// its identity, so that only this very file is ever removed.
void setTemporaryToRemove(int directoryFd, const char* name, uint64_t device, uint64_t inode);
void clearTemporaryToRemove();

// While it lives, the three signals wait in this thread: what is made in that
// time (a file and its name) is registered before a signal is handled.
class TerminationDeferred {
public:
    TerminationDeferred();
    ~TerminationDeferred();
    TerminationDeferred(const TerminationDeferred&) = delete;
    TerminationDeferred& operator=(const TerminationDeferred&) = delete;

private:
    sigset_t saved_;
};
