#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class BusyIndicator;
class Clock;
class Till;

// The UTC offset of a local instant as "+hh:mm" (summer time included).
QString utcOffsetSuffix(const QDateTime& local);

// How long a database error while storing the service's answer is retried before it is
// reported (the row then stays without FIK and is sent again later).
extern int answerStoreRetryMs;

// Registers the receipt with this id with EET and stores the outcome in its row. Touches no
// control. Times go to the service with the real UTC offset. The receipt goes under the
// interface of its first attempt (eet_verze; a receipt never attempted under the configured
// endpoint's), so a v3 receipt is sent again under v3 and a v4 one under v4. The receipt is
// claimed first (another sender holding it: VornixError, nothing done). What the service would
// certainly refuse (see refusalBeforeSending) is not sent: the reason goes into chyba, the
// receipt stays unsent (dat_odesl untouched) and the reason is thrown as VornixError. Once the
// message is about to leave, dat_odesl of the attempt is stored and stays; a later failure of
// the component or the database throws VornixError.
void Odesli_eet(QSqlDatabase& db, const Clock& clock, const QString& id);

// A sender claims a receipt in the database before it sends it; a claim older than this
// (a sender that hangs or a till that went away) is free again.
inline constexpr int sendClaimSeconds = 600;

// Why the EET service would certainly refuse this receipt, known before anything is sent: its
// number and amounts, the settings it would go with (identity, unit, register, address) and
// the certificate (unreadable, wrong password, expired or not yet valid now, an EET CA 1
// certificate under EET 2.0). Empty when it can be sent. Stores nothing.
QString refusalBeforeSending(QSqlDatabase& db, const Clock& clock, const QMap<QString, QVariant>& receipt);

// The "EET" button: registers the receipt in the panel, then re-runs "náhled". Returns false
// when the receipt was already registered (the message was shown). Throws VornixError on a
// failure of the component or the database; the button then stays disabled.
bool eetButton(Till& till);

// The close-time resend: registers every unsent receipt once, in row order, behind the busy
// form. A receipt that gets no FIK does not stop the loop; an error does (it is rethrown after
// the busy form closed). Receipts whose interface has no endpoint configured are skipped with
// their reason in chyba; after the others went, their reasons are thrown as VornixError. With a program
// folder, the folder's sending lock is taken first (waiting up to resendLockWaitMs), so an invoice run never
// sends the same row meanwhile.
extern int resendLockWaitMs;
int resendUnsent(QSqlDatabase& db, const Clock& clock, BusyIndicator& busy, const QString& lockFolder = {});

// The query of unsent receipts of the close-time check.
QString unsentSql();

// "Zobrazit obsah chyby" / "Zobrazit odeslané XML": write chyba.xml / odeslane.xml into the
// program folder for the receipt with this number and return the file path. Returns an empty
// path (and shows the message through the prompt) when the receipt was never sent and has no
// stored reason either (a refusal before sending keeps its reason in chyba).
class Prompt;
QString writeErrorFile(QSqlDatabase& db, Prompt& prompt, const QString& folder, const QVariant& datOdesl,
                       const QString& number);
QString writeXmlFile(QSqlDatabase& db, Prompt& prompt, const QString& folder, const QVariant& datOdesl,
                     const QString& number);
