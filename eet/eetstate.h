#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class Clock;

// What the main window's status line tells about EET, read from the database.
struct EetFigures {
    int unsent = 0;             // completed receipts without a FIK (those the close-time check offers)
    QDateTime oldestUnsentSale; // time of sale of the oldest of them; invalid when there is none
    int todayCount = 0;         // receipts sold today that EET registered
    double todaySum = 0;        // their totals (storno receipts count negative)
};

// A receipt still unsent this many hours after its sale is flagged; after an outage the
// receipt must reach EET within 48 hours.
inline constexpr int unsentWarningHours = 40;

EetFigures eetFigures(QSqlDatabase& db, const Clock& clock);

// True when the oldest unsent receipt was sold unsentWarningHours or more ago.
bool unsentTooLong(const EetFigures& figures, const Clock& clock);

// The outcome of one registration as the status line shows it.
struct RegistrationResult {
    QString id;      // row id of the receipt
    QString number;  // receipt number
    QString fik;     // the code EET gave; empty when the receipt was not registered
    int version = 3; // the interface it went under: its code is a FIK (3) or a POK (4)
    QString codeName() const { return version == 4 ? QStringLiteral("POK") : QStringLiteral("FIK"); }
    QString error;     // why not (the stored error text or the failure); empty on success
    QString warnings;  // the service's warnings that came with the code, one per line
    bool test = false; // the code came from a test answer (playground, local test service)
    bool ok() const { return !fik.isEmpty(); }
};

// Reads the result of the last attempt stored in the row of this receipt.
RegistrationResult storedResult(QSqlDatabase& db, const QString& id);

// One step of the background resend: registers the oldest unsent receipt, if any. Nothing is
// sent while another run of the folder holds the sending lock (an invoice run or the
// close-time resend), so no receipt is ever sent by two at once. Returns false when there was
// nothing to send or the lock was held; *result then stays empty. A failure of the component
// or the database is returned in result->error, never thrown.
bool resendOldestUnsent(QSqlDatabase& db, const Clock& clock, const QString& lockFolder,
                        RegistrationResult* result);
