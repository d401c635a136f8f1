/*
 * Takes an exclusive lock on a file. The file is opened, and created if needed, on the first try,
 * and the handle is kept between tries, so a retry repeats only the lock call. acquire polls
 * tryOnce every 50 ms until the lock is held, the deadline passes or opening failed; release and
 * the destructor drop both lock and handle. Also tells whether a process id is alive.
 */
#include "base/runlock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

RunLock::RunLock(const QString& file) : m_file(file) {}

RunLock::~RunLock()
{
    release();
}

bool RunLock::tryOnce()
{
#ifdef _WIN32
    if (!m_handle) {
        // OPEN_ALWAYS creates the file when missing; the share flags let other runs open the same
        // file and contest the lock.
        HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(m_file.utf16()), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            m_error = QStringLiteral("chyba %1").arg(GetLastError());
            return false;
        }
        m_handle = h;
    }
    OVERLAPPED o{};
    // Locks one byte at offset zero; FAIL_IMMEDIATELY returns false at once when another holds it,
    // so acquire can poll.
    if (LockFileEx(static_cast<HANDLE>(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &o))
        m_held = true;
    return m_held;
#else
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    // LOCK_NB returns at once when another descriptor holds the lock; m_error stays empty, so
    // acquire keeps retrying.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        m_held = true;
    return m_held;
#endif
}

bool RunLock::acquire(int waitMs)
{
    if (m_held)
        return true;
    // A waitMs of 0 has expired at once, giving exactly one try.
    const QDeadlineTimer deadline(waitMs);
    while (!tryOnce()) {
        // An open failure cannot be cured by waiting, so it ends the wait at once.
        if (!m_error.isEmpty() || deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

void RunLock::release()
{
#ifdef _WIN32
    if (m_handle) {
        if (m_held) {
            OVERLAPPED o{};
            UnlockFileEx(static_cast<HANDLE>(m_handle), 0, 1, 0, &o);
        }
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
#else
    // Closing the descriptor drops the lock; the file stays, so no other run locks a new inode.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
#endif
    m_held = false;
}

QString eetSendLockFile(const QString& folder)
{
    return folder + QStringLiteral("/odeslat_fa.lock");
}

bool processRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    // Signal 0 only asks whether the process exists; EPERM means it does (another user's).
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}
