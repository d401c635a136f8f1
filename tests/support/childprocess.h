#pragma once

#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

// Helper processes a test starts (the EET test service, the FTP server, the program itself)
// must never outlive the test, even when the test process is killed or crashes and no
// destructor runs.

// Makes the child that `process` starts next receive SIGTERM when the test process ends. The
// death signal belongs to the thread that starts the child, so call start() from the thread that
// lives as long as the child should (the test's main thread).
inline void endWithTestProcess(QProcess& process)
{
#ifdef Q_OS_LINUX
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: async-signal-safe calls only.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(1);
    });
#else
    Q_UNUSED(process);
#endif
}

// Asks the child to end (SIGTERM, so it can shut down in order), waits for it, and kills it only
// when it does not end in time. Leaves no zombie behind.
inline void stopChild(QProcess& process, int graceMs = 10000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(graceMs))
        return;
    process.kill();
    process.waitForFinished(10000);
}
