#include "eet/dropfile.h"

#include "base/dates.h"
#include "base/error.h"
#include "base/regularfile.h"
#include "base/runlock.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"
#include "eet/registration.h"
#include "receipts/completion.h"
#include "till/till.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

QStringList dropFileLines(const QByteArray& bytes)
{
    QString text;
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        QByteArray body = bytes;
        if (body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(body);
        if (utf8.hasError())
            text = fromWindows1250(bytes);
    } else {
        text = fromWindows1250(bytes);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start another one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString claimedDropFile(const QString& folder)
{
    return folder + QStringLiteral("/odeslat_fa.prevzato");
}

namespace
{

// Columns of lines 6 to 10, 12 and 13: amounts with "." as the decimal separator.
struct Amount {
    int line;
    const char* column;
};
const Amount amounts[] = {{6, "zakl_nepodl_dph"}, {7, "zakl_dan1"},   {8, "dan1"},     {9, "zakl_dan2_sniz1"},
                          {10, "dan2_sniz1"},     {12, "zaklad_dph"}, {13, "suma_dph"}};

// Text lines and the widths of their columns.
struct Text {
    int line;
    int width;
};
const Text texts[] = {{1, 20}, {2, 50}, {3, 100}, {4, 19}};

struct Invoice {
    QStringList lines;
    qlonglong total = 0;
    QVariant rate;
    QVariantList amountValues;
};

// Checks the file and fills the invoice; returns why it cannot be taken (empty when it can).
QString parse(const QByteArray& bytes, Invoice& inv)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        QByteArray head = bytes.left(nul);
        head.replace("\r\n", "\n");
        return QStringLiteral("řádek %1 obsahuje nulový bajt").arg(head.count('\n') + head.count('\r') + 1);
    }
    const QStringList lines = dropFileLines(bytes);
    if (lines.size() < 13)
        return QStringLiteral("má %1 řádků, potřebných je 13").arg(lines.size());
    inv.lines = lines.mid(0, 13);

    for (const Text& t : texts) {
        const qsizetype length = inv.lines[t.line - 1].toUcs4().size();
        if (length > t.width)
            return QStringLiteral("řádek %1 má %2 znaků, vejde se jich %3")
                .arg(t.line)
                .arg(length)
                .arg(t.width);
    }
    if (inv.lines[0].trimmed().isEmpty())
        return QStringLiteral("číslo faktury (řádek 1) je prázdné");

    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,15}$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]{1,15}(\\.[0-9]{1,2})?$"));
    if (!whole.match(inv.lines[4]).hasMatch())
        return QStringLiteral("celková částka (řádek 5) „%1“ není celé číslo").arg(inv.lines[4]);
    inv.total = inv.lines[4].toLongLong();
    if (!inv.lines[10].isEmpty()) {
        if (!whole.match(inv.lines[10]).hasMatch())
            return QStringLiteral("sazba DPH (řádek 11) „%1“ není celé číslo").arg(inv.lines[10]);
        inv.rate = inv.lines[10].toLongLong();
    }
    for (const Amount& a : amounts) {
        const QString& t = inv.lines[a.line - 1];
        if (t.isEmpty()) {
            inv.amountValues << QVariant();
            continue;
        }
        // Digits with at most two decimals: no "nan", "inf", exponent or finer fractions.
        if (!decimal.match(t).hasMatch())
            return QStringLiteral("částka na řádku %1 „%2“ není číslo s desetinnou tečkou a nejvýše dvěma "
                                  "desetinnými místy")
                .arg(a.line)
                .arg(t);
        inv.amountValues << t.toDouble();
    }
    return QString();
}

DropFileOutcome report(Till& till, DropFileOutcome::Status status, const QString& text,
                       const QString& id = QString())
{
    DropFileOutcome o;
    o.status = status;
    o.message = text;
    o.id = id;
    till.prompt().message(text);
    return o;
}

// Returns a taken file under its own name; when a new file has been written there meanwhile,
// the taken one goes aside so neither is lost. Returns where the file now is.
QString putBack(const QString& claimed, const QString& path, const QString& folder)
{
    if (QFile::rename(claimed, path))
        return path;
    const QString aside = folder + QStringLiteral("/odeslat_fa.odmitnuto.txt");
    QFile::remove(aside);
    if (QFile::rename(claimed, aside))
        return aside;
    return claimed;
}

// Puts a taken file that cannot be read as an invoice (not a plain file, too large,
// unreadable) out of the way under a name of its own, with the reason in a text file beside
// it: left under its name it would be taken first by every later run and block the folder.
// Returns where it went (empty when it could not be moved).
QString moveAside(const QString& claimed, const QString& folder, const QDateTime& now, const QString& reason)
{
    const QString stem =
        folder + QStringLiteral("/odeslat_fa.odlozeno-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; nameTaken(aside) || nameTaken(aside + QStringLiteral(".txt")); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    if (!QDir().rename(claimed, aside))
        return QString();
    QFile note(aside + QStringLiteral(".txt"));
    if (note.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        note.write((reason + QStringLiteral("\r\n")).toUtf8());
    return aside;
}

enum class Quiet { Gone, Ready, StillChanging };

// Waits until the file has kept its size and time for timing.quietMs.
Quiet waitUntilQuiet(const QString& path, const DropFileTiming& timing)
{
    const QDeadlineTimer deadline(timing.completeWaitMs);
    QDeadlineTimer quiet(timing.quietMs);
    qint64 size = -1;
    QDateTime time;
    for (;;) {
        const QFileInfo info(path);
        if (!info.exists())
            return Quiet::Gone;
        const QDateTime t = info.fileTime(QFileDevice::FileModificationTime);
        if (info.size() != size || t != time) {
            size = info.size();
            time = t;
            quiet.setRemainingTime(timing.quietMs);
        } else if (quiet.hasExpired()) {
            return Quiet::Ready;
        }
        if (deadline.hasExpired())
            return Quiet::StillChanging;
        QThread::msleep(50);
    }
}

// Registers and prints the invoice of a taken file. The caller holds the folder lock.
DropFileOutcome processClaimed(Till& till, const QString& folder, const QString& claimed)
{
    const QString path = folder + QStringLiteral("/odeslat_fa.txt");
    const BoundedRead read = readRegularFile(claimed, dropFileMaxBytes);
    if (read.status != BoundedRead::Ok) {
        const QString reason =
            QStringLiteral("Soubor faktury „%1“ nelze zpracovat: %2.").arg(path, read.problem);
        const QString aside = moveAside(claimed, folder, till.clock().now(), reason);
        return report(till, DropFileOutcome::Refused,
                      aside.isEmpty()
                          ? QStringLiteral("%1 Soubor „%2“ nelze odložit stranou; odstraňte jej, prosím.")
                                .arg(reason, claimed)
                          : QStringLiteral("%1 Soubor byl odložen jako „%2“ (důvod je v „%2.txt“).")
                                .arg(reason, aside));
    }
    const QByteArray bytes = read.bytes;
    Invoice inv;
    const QString why = parse(bytes, inv);
    if (!why.isEmpty()) {
        const QString at = putBack(claimed, path, folder);
        return report(till, DropFileOutcome::Refused,
                      QStringLiteral("Soubor faktury „%1“ nelze zpracovat: %2. Soubor zůstal beze změny.")
                          .arg(at, why));
    }
    if (inv.total == 0) {
        putBack(claimed, path, folder);
        return report(till, DropFileOutcome::Refused, QStringLiteral("Nulová částka účtenky!"));
    }
    if (inv.lines[2].isEmpty()) {
        putBack(claimed, path, folder);
        return report(till, DropFileOutcome::Refused, QStringLiteral("Prázdný účel platby!"));
    }

    const QString number = inv.lines[0];
    QSqlDatabase& db = till.db();
    QString id;
    bool inserted = false;
    // The number is the invoice's identity among invoices only: a till receipt of the same
    // number is another sale. The invoice's row is found again, never made twice.
    struct Found {
        QString id, fik;
        bool sent = false;
        QVariant datOdesl;
    };
    const auto lookup = [&] {
        Found f;
        QSqlQuery q =
            db::exec(db,
                     QStringLiteral("select id, fik, dat_odesl from eet where uctenka_cislo = ? and ") +
                         db::invoiceRowCondition() + QStringLiteral(" order by id"),
                     {number});
        while (q.next()) {
            if (!q.value(1).isNull() && !q.value(1).toString().isEmpty()) {
                f.id = q.value(0).toString();
                f.fik = q.value(1).toString();
                break;
            }
            if (f.id.isEmpty()) {
                f.id = q.value(0).toString();
                f.datOdesl = q.value(2);
                f.sent = !q.value(2).isNull();
            }
        }
        return f;
    };
    const auto alreadyRegistered = [&](const Found& f) {
        if (!QFile::remove(claimed))
            putBack(claimed, path, folder);
        return report(till, DropFileOutcome::AlreadyRegistered,
                      QStringLiteral("Faktura %1 je již zaevidována na EET (FIK %2); znovu se neodesílá.")
                          .arg(number, f.fik),
                      f.id);
    };
    try {
        const Found f = lookup();
        if (!f.fik.isEmpty())
            return alreadyRegistered(f);
        // What EET would certainly refuse is not stored: the file stays for a corrected
        // invoice or corrected settings.
        QMap<QString, QVariant> receipt{{col::uctenka_cislo, number},
                                        {col::dat_trzby, storedDateTime(till.clock().now())},
                                        {col::celk_trzba, inv.total},
                                        {col::dat_odesl, f.datOdesl}};
        for (std::size_t i = 0; i < std::size(amounts); ++i)
            receipt.insert(QString::fromLatin1(amounts[i].column), inv.amountValues.value(qsizetype(i)));
        const QString refusal = refusalBeforeSending(db, till.clock(), receipt);
        if (!refusal.isEmpty()) {
            const QString at = putBack(claimed, path, folder);
            return report(
                till, DropFileOutcome::Refused,
                QStringLiteral("Faktura %1 nebyla uložena ani odeslána: %2\nSoubor „%3“ zůstal beze "
                               "změny.")
                    .arg(number, refusal, at));
        }
    } catch (const VornixError& e) {
        putBack(claimed, path, folder);
        return report(till, DropFileOutcome::Refused, e.text());
    }
    try {
        db::Transaction t(db);
        const Found f = lookup();
        if (!f.fik.isEmpty()) {
            t.commit();
            return alreadyRegistered(f);
        }
        id = f.id;
        const bool sent = f.sent;
        QVariantList values{till.panel.registerId,
                            QString::fromUtf8(doutf(inv.lines[1])),
                            QString::fromUtf8(doutf(inv.lines[2])),
                            inv.lines[3],
                            inv.total,
                            storedDate(till.clock().today()),
                            storedDate(till.clock().today()),
                            inv.rate};
        values += inv.amountValues;
        if (id.isEmpty()) {
            db::exec(db,
                     QStringLiteral(
                         "insert into eet (idkasa, jmeno, ucelplatby, dat_trzby, celk_trzba, oddata, dodata, "
                         "dph, zakl_nepodl_dph, zakl_dan1, dan1, zakl_dan2_sniz1, dan2_sniz1, zaklad_dph, "
                         "suma_dph, uctenka_cislo, faktura) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, "
                         "'A')"),
                     values + QVariantList{number});
            id = db::scalar(db, QStringLiteral("select last_insert_rowid()")).toString();
            inserted = true;
        } else if (!sent) {
            // Stored by a run that ended before sending: it takes the file's values.
            db::exec(db,
                     QStringLiteral("update eet set idkasa = ?, jmeno = ?, ucelplatby = ?, dat_trzby = ?, "
                                    "celk_trzba = ?, oddata = ?, dodata = ?, dph = ?, zakl_nepodl_dph = ?, "
                                    "zakl_dan1 = ?, dan1 = ?, zakl_dan2_sniz1 = ?, dan2_sniz1 = ?, "
                                    "zaklad_dph = ?, suma_dph = ? where id = ?"),
                     values + QVariantList{id.toLongLong()});
        }
        // A row sent before keeps the values EET got; it is sent again as they are.
        t.commit();
    } catch (const VornixError& e) {
        putBack(claimed, path, folder);
        return report(till, DropFileOutcome::Refused, e.text());
    }

    const auto wasSent = [&] {
        try {
            return !db::scalar(db, QStringLiteral("select dat_odesl from eet where id = ?"),
                               {id.toLongLong()})
                        .isNull();
        } catch (const VornixError&) {
            return true; // unknown: treated as sent, so the row stays
        }
    };
    try {
        till.session.aktualni_id = id;
        till.current.open(id);
        nahled(till, till.current.text(col::celk_trzba), till.current.text(col::ucelplatby));
        eetButton(till);
    } catch (const VornixError& e) {
        if (!wasSent()) {
            // Nothing went to EET: the file stays for the next run, a new row goes again.
            if (inserted)
                try {
                    db::exec(db,
                             QStringLiteral(
                                 "delete from eet where id = ? and dat_odesl ISNULL and odesila ISNULL"),
                             {id.toLongLong()});
                } catch (const VornixError&) {
                    // The row stays and is found again by its number.
                }
            putBack(claimed, path, folder);
            return report(till, DropFileOutcome::Refused, e.text());
        }
        // The row may have reached EET: it stays and is sent again (close-time resend or the
        // next run of this number); the file has done its work.
        QFile::remove(claimed);
        return report(
            till, DropFileOutcome::KeptForResend,
            QStringLiteral("%1\nFaktura %2 zůstává uložena bez FIK a odešle se znovu.").arg(e.text(), number),
            id);
    }

    QString fik;
    try {
        fik =
            db::scalar(db, QStringLiteral("select fik from eet where id = ?"), {id.toLongLong()}).toString();
    } catch (const VornixError&) {
    }

    const int failures = till.printFailures;
    if (till.tiskuct)
        till.tiskuct(PrintMode::DirectPrint);
    const bool printed = till.printFailures == failures;

    DropFileOutcome o;
    o.id = id;
    o.status = DropFileOutcome::Done;
    if (!QFile::remove(claimed)) {
        putBack(claimed, path, folder);
        o = report(
            till, DropFileOutcome::NotDeleted,
            QStringLiteral("Faktura %1 byla zpracována, ale soubor „%2“ nelze smazat. Smažte jej, prosím; "
                           "znovu odeslána nebude.")
                .arg(number, path),
            id);
    }
    if (fik.isEmpty()) {
        QString reason;
        try {
            reason = db::scalar(db, QStringLiteral("select chyba from eet where id = ?"), {id.toLongLong()})
                         .toString()
                         .trimmed();
        } catch (const VornixError&) {
        }
        o = report(
            till, DropFileOutcome::KeptForResend,
            reason.isEmpty()
                ? QStringLiteral("Faktura %1 nedostala FIK; zůstává uložena a odešle se znovu.").arg(number)
                : QStringLiteral("Faktura %1 nedostala FIK: %2\nZůstává uložena a odešle se znovu.")
                      .arg(number, reason),
            id);
    } else if (!printed)
        o = report(
            till, DropFileOutcome::PrintFailed,
            QStringLiteral("Faktura %1 je zaevidována (FIK %2), ale nebyla vytištěna.").arg(number, fik), id);
    return o;
}

} // namespace

DropFileTiming DropFileTiming::fromEnvironment()
{
    DropFileTiming t;
    bool ok = false;
    const int quiet = qEnvironmentVariableIntValue("VORNIX_DROPFILE_QUIET_MS", &ok);
    if (ok && quiet >= 0 && quiet <= 60000)
        t.quietMs = quiet;
    return t;
}

DropFileOutcome processDropFile(Till& till, const QString& folder, const DropFileTiming& timing)
{
    const QString path = folder + QStringLiteral("/odeslat_fa.txt");
    const QString claimed = claimedDropFile(folder);
    if (!nameTaken(path) && !nameTaken(claimed))
        return {};

    RunLock lock(eetSendLockFile(folder));
    if (!lock.acquire(timing.lockWaitMs)) {
        if (!lock.error().isEmpty())
            return report(till, DropFileOutcome::FolderUnusable,
                          QStringLiteral("Zámek „%1“ nelze otevřít: %2. Soubor „%3“ zůstal na místě.")
                              .arg(lock.file(), lock.error(), path));
        return report(till, DropFileOutcome::Busy,
                      QStringLiteral("Fakturu právě zpracovává jiné spuštění programu. Soubor „%1“ zůstal "
                                     "na místě.")
                          .arg(path));
    }

    DropFileOutcome result;
    // A file taken by a run that did not finish goes first: its invoice may have been sent.
    if (nameTaken(claimed)) {
        result = processClaimed(till, folder, claimed);
        // A refused file went back under its name: it is not taken twice in one run.
        if (result.status == DropFileOutcome::Refused)
            return result;
    }
    if (!nameTaken(path) || nameTaken(claimed))
        return result;

    DropFileOutcome next;
    // Only a plain file can still be being written; anything else is taken at once and refused.
    switch (fileKind(path) == FileKind::Regular ? waitUntilQuiet(path, timing) : Quiet::Ready) {
    case Quiet::Gone:
        return result;
    case Quiet::StillChanging:
        next = report(
            till, DropFileOutcome::Refused,
            QStringLiteral("Soubor faktury „%1“ se stále mění; není úplný a zůstal na místě.").arg(path));
        break;
    case Quiet::Ready:
        if (!QDir().rename(path, claimed))
            next = report(till, DropFileOutcome::Refused,
                          QStringLiteral("Soubor faktury „%1“ nelze převzít; zůstal na místě.").arg(path));
        else
            next = processClaimed(till, folder, claimed);
        break;
    }
    // The later file decides, unless it went well and the earlier one did not.
    if (next.exitCode() == 0 && result.exitCode() != 0)
        return result;
    return next;
}
