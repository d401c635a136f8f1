#pragma once

#include <QByteArray>
#include <QString>

// What lies at a path that another program (or the trader) put there.
enum class FileKind {
    Missing,   // nothing there (a link to nothing counts as there: see Dangling)
    Regular,   // a plain file, or a symbolic link to one
    Directory, // a folder
    Fifo,      // a named pipe: reading it waits for a writer
    Device,    // a character or block device (/dev/zero never ends)
    Socket,
    Dangling, // a symbolic link to nothing
    Other,
};

// The kind of the file at path, following symbolic links.
FileKind fileKind(const QString& path);

// True when something (a file of any kind, a link, even a dangling one) has this name.
bool nameTaken(const QString& path);

// A Czech phrase for a kind that is not a plain file ("pojmenovaná roura (FIFO)", ...).
QString fileKindText(FileKind kind);

// The outcome of reading a file with a bound.
struct BoundedRead {
    enum Status { Ok, Missing, NotRegular, TooLarge, Unreadable };
    Status status = Missing;
    FileKind kind = FileKind::Missing;
    QByteArray bytes;
    qint64 size = 0; // the file's size (also when it is too large)
    QString problem; // Czech: why it was not read (empty when Ok)
};

// Reads a regular file of at most maxBytes (with FirstBytes: its first maxBytes, whatever its size). The file
// is opened without blocking (a FIFO or a device put in its place never holds the program) and checked on the
// open descriptor, so a file swapped after the check is not read either; at most maxBytes + 1 bytes are read
// even when the file grows meanwhile.
enum class SizeRule { RefuseLarger, FirstBytes };
BoundedRead readRegularFile(const QString& path, qint64 maxBytes, SizeRule rule = SizeRule::RefuseLarger);
