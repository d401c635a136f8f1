/*
 * Classifies what lies at a path and reads a plain file under a byte bound, reporting each refusal
 * as a status with a Czech reason. fileKind follows links with stat and falls back to lstat, so a
 * link whose target is gone is told apart from an empty name; nameTaken and readRegularFile both
 * build on it. readRegularFile checks the kind by name first. On POSIX it then opens without
 * blocking and checks again on the open descriptor, so the size test and the read concern the same
 * file. On Windows QFileInfo and QFile take the place of the system calls.
 */
#include "base/regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

#ifndef _WIN32
// Maps a stat mode to a kind; character and block devices share Device, and any mode the tests do
// not match becomes Other.
FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

} // namespace

FileKind fileKind(const QString& path)
{
#ifndef _WIN32
    const QByteArray name = QFile::encodeName(path);
    struct stat st {
    };
    // stat follows links, so success gives the kind of the target; a link to a plain file comes
    // out Regular.
    if (::stat(name.constData(), &st) == 0)
        return kindOf(st.st_mode);
    struct stat link {
    };
    // stat failed yet lstat found the name itself, so the name is a link whose target cannot be
    // reached: Dangling rather than Missing.
    if (::lstat(name.constData(), &link) == 0)
        return FileKind::Dangling;
    return FileKind::Missing;
#else
    const QFileInfo info(path);
    // exists() follows the link, so a link to nothing must be caught before the Missing test would
    // claim it.
    if (info.isSymLink() && !info.exists())
        return FileKind::Dangling;
    if (!info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Directory;
    // Fifo, Device and Socket are never returned on this side; anything that exists but is neither
    // folder nor file is Other.
    return info.isFile() ? FileKind::Regular : FileKind::Other;
#endif
}

bool nameTaken(const QString& path)
{
    // Dangling counts as taken, since the name is occupied even though nothing lies behind it.
    return fileKind(path) != FileKind::Missing;
}

QString fileKindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("neexistuje");
    case FileKind::Regular:
        return QStringLiteral("soubor");
    case FileKind::Directory:
        return QStringLiteral("složka");
    case FileKind::Fifo:
        return QStringLiteral("pojmenovaná roura (FIFO)");
    case FileKind::Device:
        return QStringLiteral("zařízení");
    case FileKind::Socket:
        return QStringLiteral("soket");
    case FileKind::Dangling:
        return QStringLiteral("odkaz na neexistující soubor");
    case FileKind::Other:
        // Other leaves the switch to share the generic phrase below.
        break;
    }
    return QStringLiteral("zvláštní soubor");
}

BoundedRead readRegularFile(const QString& path, qint64 maxBytes, SizeRule rule)
{
    BoundedRead r;
    r.kind = fileKind(path);
    // status keeps its default Missing, so only the reason needs setting.
    if (r.kind == FileKind::Missing) {
        r.problem = QStringLiteral("soubor neexistuje");
        return r;
    }
    if (r.kind != FileKind::Regular) {
        r.status = BoundedRead::NotRegular;
        r.problem = QStringLiteral("není obyčejný soubor, ale %1").arg(fileKindText(r.kind));
        return r;
    }
#ifndef _WIN32
    // O_NONBLOCK keeps open from waiting on a FIFO without a writer if one was swapped in after
    // fileKind; O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENOENT here means the file went away between the check and the open.
        r.status = errno == ENOENT ? BoundedRead::Missing : BoundedRead::Unreadable;
        r.problem = errnoText(errno);
        return r;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        r.status = BoundedRead::Unreadable;
        r.problem = errnoText(errno);
        return r;
    }
    // The descriptor decides: the name may have been swapped since it was looked at.
    r.kind = kindOf(st.st_mode);
    if (r.kind != FileKind::Regular) {
        r.status = BoundedRead::NotRegular;
        r.problem = QStringLiteral("není obyčejný soubor, ale %1").arg(fileKindText(r.kind));
        return r;
    }
    r.size = st.st_size;
    // A file already over the bound is refused before any byte is read, with size still holding
    // its real size.
    if (rule == SizeRule::RefuseLarger && r.size > maxBytes) {
        r.status = BoundedRead::TooLarge;
        r.problem = QStringLiteral("má %1 bajtů, nejvýše se přijímá %2").arg(r.size).arg(maxBytes);
        return r;
    }
    // Under RefuseLarger one byte more than the bound is asked for, so growth after fstat shows as
    // got > maxBytes; with maxBytes 100, up to 101 bytes are read. FirstBytes asks for exactly
    // maxBytes.
    const qint64 wanted = rule == SizeRule::FirstBytes ? maxBytes : maxBytes + 1;
    QByteArray bytes(wanted, Qt::Uninitialized);
    qint64 got = 0;
    // read may return fewer bytes than asked, so the loop runs until the buffer is full or read
    // reports end of file.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.status = BoundedRead::Unreadable;
            r.problem = errnoText(errno);
            return r;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxBytes) {
        // It grew while it was read.
        r.status = BoundedRead::TooLarge;
        // size becomes the count actually read, not the final size; bytes stays empty.
        r.size = got;
        r.problem = QStringLiteral("má více než %1 bajtů").arg(maxBytes);
        return r;
    }
    // Drops the unused tail when the file is shorter than the buffer.
    bytes.truncate(got);
    r.bytes = bytes;
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.status = BoundedRead::Unreadable;
        r.problem = f.errorString();
        return r;
    }
    r.size = f.size();
    if (rule == SizeRule::RefuseLarger && r.size > maxBytes) {
        r.status = BoundedRead::TooLarge;
        r.problem = QStringLiteral("má %1 bajtů, nejvýše se přijímá %2").arg(r.size).arg(maxBytes);
        return r;
    }
    // The same bound-plus-one read, so growth after size() is caught by the test below.
    r.bytes = f.read(rule == SizeRule::FirstBytes ? maxBytes : maxBytes + 1);
    if (r.bytes.size() > maxBytes) {
        r.status = BoundedRead::TooLarge;
        r.problem = QStringLiteral("má více než %1 bajtů").arg(maxBytes);
        r.bytes.clear();
        return r;
    }
#endif
    r.status = BoundedRead::Ok;
    return r;
}
