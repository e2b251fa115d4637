// File-descriptor helpers shared by the shell runner and the process runner.
#pragma once

#include <sys/types.h>

namespace tphcq {

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none.
int openPidFd(pid_t pid);

// Closes the descriptor when open and marks it closed (-1).
void closeFd(int& fd);

// A close-on-exec pipe whose ends are never 0, 1 or 2: the editor may run
// with its standard streams closed, and an end that landed on one of them
// would be overwritten by the very dup2 that gives the child its streams.
bool makePipe(int fds[2]);

}  // namespace tphcq
