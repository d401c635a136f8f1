#include "base/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

QString programFolder()
{
    const QByteArray home = qgetenv("VORNIX_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir(QString::fromLocal8Bit(home)).absolutePath());
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString programFile(const QString& name)
{
    return programFolder() + QLatin1Char('/') + name;
}

bool isPackageInstall(const QString& executable)
{
    return QFileInfo(executable).dir().exists(QLatin1String(packageMarkerName));
}

QString userDataFolder()
{
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg)
                             ? xdg
                             : QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/vornix"));
}

namespace
{

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Copies through a temporary name, so an interrupted copy never leaves half a file under the
// real name that a later start would take for the trader's own.
void copyFile(const QString& from, const QString& to)
{
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part))
        fail(QStringLiteral("Soubor %1 se nepodařilo zkopírovat do %2.").arg(from, to));
    // The installed files are read-only; the trader's copy must be editable.
    QFile::setPermissions(part, QFile::permissions(part) | QFile::WriteOwner | QFile::ReadOwner);
    QFile::remove(to);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        fail(QStringLiteral("Soubor %1 se nepodařilo zapsat.").arg(to));
    }
}

} // namespace

QStringList fillUserFolder(const QString& installed, const QString& userFolder)
{
    const QDir from(installed);
    QDir to(userFolder);
    if (!QDir().mkpath(userFolder))
        fail(QStringLiteral("Složku %1 se nepodařilo vytvořit.").arg(userFolder));

    QStringList copied;
    QStringList keep = from.entryList({QStringLiteral("*.vxr")}, QDir::Files, QDir::Name);
    if (from.exists(QStringLiteral("README.md")))
        keep << QStringLiteral("README.md");
    for (const QString& name : std::as_const(keep)) {
        if (QFileInfo::exists(to.filePath(name)))
            continue;
        copyFile(from.filePath(name), to.filePath(name));
        copied << name;
    }

    // The help documents are ours, not the trader's: a newer installed one replaces the copy.
    // The HTML guide is what the built-in help window shows where no PDF viewer is installed.
    for (const QString& help : {QStringLiteral("vornix.pdf"), QStringLiteral("vornix.html")}) {
        const QFileInfo src(from.filePath(help));
        const QFileInfo dst(to.filePath(help));
        if (src.exists() && (!dst.exists() || dst.lastModified() < src.lastModified())) {
            copyFile(src.filePath(), dst.filePath());
            // Stamped like the installed one, so the next start sees it as current.
            QFile f(dst.filePath());
            if (f.open(QIODevice::Append))
                f.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
            copied << help;
        }
    }
    return copied;
}

QString programIniFile()
{
    QString base;
    if (QCoreApplication::instance())
        base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("vornix");
    return programFile(base + QStringLiteral(".INI"));
}
