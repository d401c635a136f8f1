/*
 * Starts the Python FTP test server as a child process tied to the test's lifetime, reads the port
 * it prints on its first stdout line, and serves a temporary root folder that tests fill with
 * put(). The server records each command word it receives into a file in a second temporary
 * folder, which commands() reads back. If the server fails to start or to report a port, m_port
 * stays 0, so isRunning() is false and error() says why. The destructor stops the child first, in
 * its body.
 */
#include "localftp.h"

#include "tests/support/childprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef VORNIX_PYTHON3
// The interpreter is python3 from PATH unless the build defines another one.
#define VORNIX_PYTHON3 "python3"
#endif
#ifndef VORNIX_FTP_SCRIPT
#error "VORNIX_FTP_SCRIPT must name tests/support/ftpserver.py"
#endif

LocalFtpServer::LocalFtpServer(const Options& o)
{
    // The commands file lives in m_work, a different temporary folder from the served root, so it
    // is never part of what the client can list or fetch.
    QStringList args{QStringLiteral(VORNIX_FTP_SCRIPT),
                     QStringLiteral("--root"),
                     m_root.path(),
                     QStringLiteral("--user"),
                     o.user,
                     QStringLiteral("--password"),
                     o.password,
                     QStringLiteral("--commands"),
                     m_work.filePath(QStringLiteral("commands.txt"))};
    // Each fault option adds its flag only when it is set, so a default-constructed Options runs a
    // well-behaved server.
    if (!o.stallOn.isEmpty())
        args << QStringLiteral("--stall") << o.stallOn;
    if (!o.shortFile.isEmpty())
        args << QStringLiteral("--short") << o.shortFile;
    if (o.noSize)
        args << QStringLiteral("--no-size");
    if (!o.cutFile.isEmpty())
        args << QStringLiteral("--cut") << o.cutFile;
    // stderr is forwarded so the server's own log cannot fill a pipe. stdout stays captured
    // because it carries the port.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTestProcess(m_process);
    m_process.start(QStringLiteral(VORNIX_PYTHON3), args);
    // On a start failure m_port stays 0, which is what isRunning() reports.
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    // Waits in 10-second slices until a whole line arrives or the process exits. A server that
    // dies before printing leaves an empty line, and so port 0.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(10000);
    const QByteArray line = m_process.readLine().trimmed();
    // toInt() gives 0 for an empty or non-numeric line, so that case is reported the same way as
    // no port.
    m_port = line.toInt();
    if (m_port == 0)
        m_error = QStringLiteral("FTP server did not report its port: ") + QString::fromUtf8(line);
}

LocalFtpServer::~LocalFtpServer()
{
    stopChild(m_process);
}

void LocalFtpServer::put(const QString& relativePath, const QByteArray& bytes)
{
    // relativePath may contain folders; for example, "a/b/f.ver" first creates a/b below the root.
    const QString path = QDir(m_root.path()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // If the file cannot be opened, nothing is written and no error is reported.
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QStringList LocalFtpServer::commands() const
{
    // Gives an empty list until the server has created the file. Blank lines are dropped, so a
    // trailing newline adds no entry.
    QFile f(m_work.filePath(QStringLiteral("commands.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
