#pragma once

#include <QString>

// An exclusive lock on a file, held by this process until release or the end of the process.
// The operating system drops it when the process ends in any way (a kill included), so a lock
// is never left behind by a dead run and needs no stale detection. The descriptor is not
// inherited by programs this process starts.
class RunLock
{
  public:
    explicit RunLock(const QString& file);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Tries to take the lock, waiting up to waitMs (0: one try). Returns whether it is held.
    bool acquire(int waitMs);
    void release();
    bool held() const { return m_held; }
    QString file() const { return m_file; }
    // Why the lock file could not be opened (empty when it could).
    QString error() const { return m_error; }

  private:
    bool tryOnce();

    QString m_file;
    QString m_error;
    bool m_held = false;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// The lock of the program folder for sending receipts to EET outside the operator's own
// button: the invoice run ("/jo") and the close-time resend take it, so they never send
// the same receipt at the same time.
QString eetSendLockFile(const QString& folder);

// Whether a process with this id runs on this machine now (a claim of a process that ended
// is free).
bool processRunning(qint64 pid);
