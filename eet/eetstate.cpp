/*
 * Reads what the status line shows about EET from the eet table, turns a receipt's row back into
 * the result of its last registration, and runs one step of the background resend. The resend step
 * takes the folder's sending lock without waiting, picks the oldest unsent row, sends it through
 * Odesli_eet and then reads the stored result back from the row.
 */
#include "eet/eetstate.h"

#include "till/testanswer.h"

#include "base/clock.h"
#include "base/error.h"
#include "base/runlock.h"
#include "db/database.h"
#include "eet/registration.h"

#include <QSqlQuery>

namespace
{
const QString storedFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

EetFigures eetFigures(QSqlDatabase& db, const Clock& clock)
{
    EetFigures f;
    {
        // Same condition as unsentSql, so this count matches what the resend would send.
        QSqlQuery q = db::exec(db, QStringLiteral("select count(*), min(dat_trzby) from eet where fik ISNULL "
                                                  "and celk_trzba <> 0 and dat_trzby NOTNULL"));
        if (q.next()) {
            f.unsent = q.value(0).toInt();
            if (!q.value(1).isNull())
                f.oldestUnsentSale = QDateTime::fromString(q.value(1).toString(), storedFormat);
        }
    }
    const QString day = clock.today().toString(QStringLiteral("yyyy-MM-dd"));
    // Text comparison works because the fixed-width stored format sorts like time, so a sale at
    // 23:59:59 still counts.
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select count(*), total(celk_trzba) from eet where fik NOTNULL "
                                          "and dat_trzby >= ? and dat_trzby <= ?"),
                           {day + QStringLiteral(" 00:00:00"), day + QStringLiteral(" 23:59:59")});
    if (q.next()) {
        f.todayCount = q.value(0).toInt();
        f.todaySum = q.value(1).toDouble();
    }
    return f;
}

bool unsentTooLong(const EetFigures& figures, const Clock& clock)
{
    // Example: 40 hours is 144000 seconds, so a sale 39 hours 59 minutes old is not flagged yet.
    return figures.unsent > 0 && figures.oldestUnsentSale.isValid() &&
           figures.oldestUnsentSale.secsTo(clock.now()) >= qint64(unsentWarningHours) * 3600;
}

RegistrationResult storedResult(QSqlDatabase& db, const QString& id)
{
    RegistrationResult r;
    QSqlQuery q = db::exec(
        db, QStringLiteral("select uctenka_cislo, fik, chyba, eet_verze, test_odpoved from eet where id = ?"),
        {id.toLongLong()});
    if (!q.next())
        return r;
    r.id = id;
    r.number = q.value(0).toString();
    r.fik = q.value(1).toString();
    if (q.value(3).toInt() == 4)
        r.version = 4;
    // Without a FIK, chyba holds the error and gets a general text when empty; with a FIK it holds
    // the service's warnings.
    if (r.fik.isEmpty()) {
        r.error = q.value(2).toString().trimmed();
        if (r.error.isEmpty())
            r.error = QStringLiteral("EET účtenku nepřijala.");
    } else {
        r.warnings = q.value(2).toString().trimmed();
        r.test = isTestConfirmation(q.value(1), q.value(4));
    }
    return r;
}

bool resendOldestUnsent(QSqlDatabase& db, const Clock& clock, const QString& lockFolder,
                        RegistrationResult* result)
{
    *result = RegistrationResult();
    // An empty folder skips locking; acquire(0) gives up at once instead of waiting.
    RunLock lock(lockFolder.isEmpty() ? QString() : eetSendLockFile(lockFolder));
    if (!lockFolder.isEmpty() && !lock.acquire(0))
        return false;
    QString id;
    QString number;
    try {
        QSqlQuery q = db::exec(db, unsentSql() + QStringLiteral(" order by dat_trzby, id limit 1"));
        if (q.next()) {
            id = q.value(QStringLiteral("id")).toString();
            number = q.value(QStringLiteral("uctenka_cislo")).toString();
        }
    } catch (const VornixError& e) {
        result->error = e.text();
        return true;
    }
    if (id.isEmpty())
        return false;
    try {
        // A refused or busy receipt throws here, and the catch keeps its id and number with the
        // error.
        Odesli_eet(db, clock, id);
        *result = storedResult(db, id);
    } catch (const VornixError& e) {
        result->id = id;
        result->number = number;
        result->error = e.text();
    }
    return true;
}
