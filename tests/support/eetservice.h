#pragma once

#include "tests/support/childprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

// The local EET test service on a free loopback port, for the life of the object. It writes the
// CA its confirmations chain to into a file of its own (answerCa()); trustIn() puts it where the
// till looks for it, eet-ca.pem in the program folder.
class EetTestService
{
  public:
    // With keepLog the service's request log (one line per request on stderr) is kept for
    // log() and requests() instead of being passed through.
    explicit EetTestService(const QStringList& extra = {}, bool keepLog = false)
    {
        const QString exe = qEnvironmentVariable("VORNIX_PROGRAM_DIR") + QStringLiteral("/eet-testservice");
        // The service logs each request on stderr; pass it through so a full pipe never blocks it.
        m_process.setProcessChannelMode(keepLog ? QProcess::SeparateChannels
                                                : QProcess::ForwardedErrorChannel);
        endWithTestProcess(m_process);
        m_process.start(exe, QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                         QStringLiteral("--answer-ca-out"), answerCa()} +
                                 extra);
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("eet-testservice did not start: " + exe.toStdString());
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // Key generation at start-up is slow on a busy machine; only a broken service takes a minute.
        while (t.elapsed() < 60000) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            for (const QByteArray& line : out.split('\n'))
                if (line.startsWith("url "))
                    m_url = QString::fromUtf8(line.mid(4).trimmed());
            if (!m_url.isEmpty())
                return;
            if (m_process.state() != QProcess::Running)
                break;
        }
        throw std::runtime_error("eet-testservice gave no url: " + out.toStdString());
    }
    ~EetTestService() { stopChild(m_process); }
    QString url() const { return m_url; }
    // PEM of the CA the service's confirmations chain to.
    QString answerCa() const { return m_dir.filePath(QStringLiteral("answer-ca.pem")); }
    // Trusts the service in that program folder the way an operator does: eet-ca.pem.
    void trustIn(const QString& programFolder) const
    {
        const QString target = programFolder + QStringLiteral("/eet-ca.pem");
        QFile::remove(target);
        if (!QFile::copy(answerCa(), target))
            throw std::runtime_error("cannot write " + target.toStdString());
    }
    // The request log so far (keepLog only).
    QString log()
    {
        m_process.waitForReadyRead(10);
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    // Requests the service has answered so far (keepLog only).
    int requests() { return int(log().count(QStringLiteral(": uuid "))); }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_url;
    QString m_log;
};

// A demo taxpayer certificate (PKCS#12, password "eet") made with openssl into `folder`;
// shape "v4" makes it like the EET 2.0 ones (CN=<EIČ>, C=CZ), "v3" like the original ones.
inline QString makeDemoCertificate(const QString& folder, const QString& dic = QStringLiteral("CZ1212121218"),
                                   const QString& shape = QStringLiteral("v3"))
{
    QProcess p;
    p.start(QStringLiteral("sh"),
            {qEnvironmentVariable("VORNIX_SOURCE_DIR") + QStringLiteral("/scripts/make-demo-cert.sh"), folder,
             dic, QStringLiteral("eet"), shape});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("make-demo-cert.sh failed: " + p.readAllStandardError().toStdString());
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return QString::fromUtf8(lines.last().trimmed());
}

// The demo taxpayer certificate of this test process, made once into a folder of its own that
// goes when the process ends (parallel test processes never share or race on it).
inline QString demoCertificate()
{
    static QTemporaryDir folder;
    static const QString cert = makeDemoCertificate(folder.path());
    return cert;
}
