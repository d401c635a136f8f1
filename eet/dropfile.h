#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Till;

// The invoice another program leaves in odeslat_fa.txt: 13 lines in Windows-1250 (or UTF-8).
struct DropInvoice {
    QStringList lines; // the first 13 lines, untrimmed
};

// Splits the file's text into lines at CR LF, LF or CR. A file that is valid UTF-8 with
// letters outside ASCII is read as UTF-8 (Windows-1250 text with Czech letters is almost
// never valid UTF-8); any other file is read as Windows-1250.
QStringList dropFileLines(const QByteArray& bytes);

struct DropFileOutcome {
    enum Status {
        NoFile,            // nothing to do
        Done,              // registered with a FIK, printed, the file deleted
        Refused,           // the file could not be taken; nothing stored, the file stays
        AlreadyRegistered, // its number has a FIK already; nothing sent, the file deleted
        NotDeleted,        // processed, but the file could not be deleted
        KeptForResend,     // stored and sent (or tried) without a FIK in the database; resent later
        PrintFailed,       // registered with a FIK, but the receipt was not printed
        Busy,              // another run kept the program folder; the file stays
        FolderUnusable,    // the program folder cannot be used (its lock cannot be made); the file stays
    };
    Status status = NoFile;
    QString message; // what was reported
    QString id;      // the receipt made for the invoice
    // The exit status of "vornix /jo" (documented in the user guide).
    int exitCode() const
    {
        switch (status) {
        case NoFile:
        case Done:
            return 0;
        case FolderUnusable:
            return 1;
        case Refused:
            return 2;
        case NotDeleted:
            return 3;
        case KeptForResend:
            return 4;
        case PrintFailed:
            return 5;
        case AlreadyRegistered:
            return 6;
        case Busy:
            return 7;
        }
        return 2;
    }
};

// No invoice comes near this size; a larger file is not read.
inline constexpr qint64 dropFileMaxBytes = 64 * 1024;

// Timing of the invoice run; tests shorten the waits.
struct DropFileTiming {
    int lockWaitMs = 120000;    // how long a run waits for another run of the same folder
    int quietMs = 1000;         // the file must keep its size and time this long before it is taken
    int completeWaitMs = 10000; // longest wait for a file that is still changing

    // The defaults, with the quiet period taken from VORNIX_DROPFILE_QUIET_MS when it holds a
    // whole number from 0 to 60000 (tests of the silent run set it; a till does not).
    static DropFileTiming fromEnvironment();
};

// Takes odeslat_fa.txt from the program folder: one run at a time per folder, the file
// renamed to a private name before it is read, so a file written meanwhile stays for the
// next run. The invoice number is the receipt's identity: a number with a FIK is not sent
// again, a number stored without a FIK is sent again from its own row as a repeated
// sending. A run killed after taking the file leaves it under the private name; the next
// run finishes it first. Every refusal is shown through the till's prompt and returned.
DropFileOutcome processDropFile(Till& till, const QString& folder, const DropFileTiming& timing = {});

// The private name of a taken drop file.
QString claimedDropFile(const QString& folder);
