#include "eet/registration.h"

#include "base/busyindicator.h"
#include "base/clock.h"
#include "base/dates.h"
#include "base/error.h"
#include "base/money.h"
#include "base/paths.h"
#include "base/prompt.h"
#include "base/runlock.h"
#include "db/columns.h"
#include "db/database.h"
#include "db/settingsrow.h"
#include "eetclient/eetclient.h"
#include "receipts/completion.h"
#include "till/till.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

int answerStoreRetryMs = 60000;
int resendLockWaitMs = 30000;

namespace
{

std::string str(const QString& s)
{
    return s.toStdString();
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QMap<QString, QVariant> readReceipt(QSqlDatabase& db, const QString& id)
{
    QMap<QString, QVariant> row;
    QSqlQuery q = db::exec(db, QStringLiteral("select * from eet where id = ?"), {id.toLongLong()});
    if (!q.next())
        throw VornixError(QStringLiteral("Účtenka %1 v databázi není.").arg(id));
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

// Stores the service's answer, retrying a database error (a lock held by another program)
// for a bounded time: the answer exists only in memory until it is stored.
void storeAnswer(QSqlDatabase& db, const QString& fik, const QString& sql, const QVariantList& values)
{
    const QDeadlineTimer deadline(answerStoreRetryMs);
    for (;;) {
        try {
            db::exec(db, sql, values);
            return;
        } catch (const VornixError& e) {
            if (deadline.hasExpired())
                throw VornixError(
                    fik.isEmpty()
                        ? QStringLiteral("Odpověď EET nelze uložit do databáze: %1\nÚčtenka se odešle znovu.")
                              .arg(e.text())
                        : QStringLiteral("Účtenka je zaevidována (FIK %1), ale odpověď EET nelze uložit do "
                                         "databáze: %2\nÚčtenka se odešle znovu.")
                              .arg(fik, e.text()));
            qWarning("vornix: odpověď EET nelze uložit (%s), ukládá se znovu", qPrintable(e.text()));
            QThread::msleep(200);
        }
    }
}

// Who asks for a registration. The two paths set up the component differently: the button
// also sets its switch and sends the times without a UTC offset.
enum class RegistrationPath {
    Button, // the "EET" button (also pressed by the invoice run of the drop file)
    Resend, // Odesli_eet: the close-time resend
};

// The registration sequence shared by the button and Odesli_eet.
void registerReceipt(QSqlDatabase& db, const Clock& clock, const QString& id,
                     const QMap<QString, QVariant>& receipt, RegistrationPath path)
{
    try {
        eet::Klient k;
        const SettingsRow s = readSettings(db);
        const auto settingsText = [&](const char* c) { return str(s.text(QString::fromLatin1(c))); };
        const int timeout = s.value(col::timeout).toInt();
        if (path == RegistrationPath::Button) {
            k.SetTimeout(timeout);
            k.SetURL(settingsText("url"));
        } else {
            k.SetURL(settingsText("url"));
            k.SetTimeout(timeout);
        }
        k.DIC(settingsText("dic"));
        k.CertHeslo(settingsText("certheslo"));
        k.CertSb(settingsText("certsoubor"));
        k.SetMode(s.text(col::jedn_rezim) == QLatin1String("A") ? 1 : 0);
        k.SetVerification(s.value(col::overeni).toInt() == 1);
        k.IDProvoz(settingsText("idprovoz"));
        k.IDPokl(settingsText("idkasa"));

        for (int i = 0; i < 13; ++i) {
            const double v = receipt.value(col::eetAmounts[static_cast<size_t>(i)]).toDouble();
            k.SetParam(eet::Klient::kParams[static_cast<size_t>(i)].first, str(formatAmount(v)));
        }
        if (path == RegistrationPath::Button)
            k.SetSwitch(true);
        // The operator's own trust anchor for the service's answers (a local or test service).
        const QString answerCa = programFolder() + QStringLiteral("/eet-ca.pem");
        if (QFile::exists(answerCa))
            k.SetAnswerCAFile(str(answerCa));

        const QString stored = receipt.value(col::dat_trzby).toString();
        const QDateTime now = clock.now();
        const QString attempt = storedDateTime(now);
        QString saleTime = stored;
        saleTime.replace(QLatin1Char(' '), QLatin1Char('T'));
        QString sendTime = attempt;
        sendTime.replace(QLatin1Char(' '), QLatin1Char('T'));
        if (path == RegistrationPath::Resend) {
            const QDateTime sale = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            saleTime += utcOffsetSuffix(sale.isValid() ? sale : now);
            sendTime += utcOffsetSuffix(now);
        }
        const QString number = receipt.value(col::uctenka_cislo).toString();
        const QString total = formatAmount(receipt.value(col::celk_trzba).toDouble());
        const QVariant previous = receipt.value(col::dat_odesl);
        const bool first = !previous.isValid() || previous.isNull();

        // The attempt and its message UUID are committed before anything leaves: a run that
        // dies while the service answers leaves a row that is known to have been sent, and
        // the next sending of it is a repeated one. What this attempt sends about the place of
        // sale is kept with the receipt too, so that a reprint shows it even after the settings
        // changed: premises|mode|register|DIČ.
        const QString messageUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString sentFacts =
            QStringList{s.text(col::idprovoz),
                        s.text(col::jedn_rezim) == QLatin1String("A") ? QStringLiteral("1")
                                                                      : QStringLiteral("0"),
                        s.text(col::idkasa), s.text(col::dic).trimmed()}
                .join(QLatin1Char('|'));
        db::exec(db, QStringLiteral("update eet set dat_odesl = ?, uuid_zpravy = ?, rezim = ? where id = ?"),
                 {attempt, messageUuid, sentFacts, id.toLongLong()});
        k.SetUUID(str(messageUuid));

        k.Send(first, str(number), str(saleTime), str(sendTime), str(total));

        const QString uuid = qs(k.GetUUID());
        const QString fik = qs(k.GetFIK());
        if (!fik.isEmpty()) {
            QString received = qs(k.GetReceivedAt()).left(19);
            received.replace(QLatin1Char('T'), QLatin1Char(' '));
            storeAnswer(
                db, fik,
                QStringLiteral("update eet set uuid_zpravy = ?, pkpplain = ?, pkp = ?, fik = ?, bkp = ?, "
                               "zprava_xml = ?, dat_prijeti = ?, chyba = NULL where id = ?"),
                {uuid, qs(k.GetPKPPlain()), qs(k.GetPKP()), fik, qs(k.GetBKP()), qs(k.GetXML()), received,
                 id.toLongLong()});
        } else {
            storeAnswer(db, fik,
                        QStringLiteral("update eet set uuid_zpravy = ?, pkpplain = ?, pkp = ?, bkp = ?, "
                                       "zprava_xml = ?, chyba = ? where id = ?"),
                        {uuid, qs(k.GetPKPPlain()), qs(k.GetPKP()), qs(k.GetBKP()), qs(k.GetXML()),
                         qs(k.GetError()), id.toLongLong()});
        }
    } catch (const eet::Chyba& e) {
        throw VornixError(
            QStringLiteral("Účtenku nelze odeslat na EET: %1").arg(QString::fromStdString(e.what())));
    } catch (const VornixError&) {
        throw;
    } catch (const std::exception& e) {
        throw VornixError(
            QStringLiteral("Účtenku nelze odeslat na EET: %1").arg(QString::fromStdString(e.what())));
    }
}

QString writeLines(const QString& folder, const QString& name, const QString& text)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile::remove(path);
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw VornixError(QStringLiteral("Soubor „%1“ nelze zapsat: %2").arg(path, f.errorString()));
    return path;
}

} // namespace

QString utcOffsetSuffix(const QDateTime& local)
{
    const int secs = local.offsetFromUtc();
    const int minutes = std::abs(secs) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(secs < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void Odesli_eet(QSqlDatabase& db, const Clock& clock, const QString& id)
{
    registerReceipt(db, clock, id, readReceipt(db, id), RegistrationPath::Resend);
}

bool eetButton(Till& till)
{
    QSqlDatabase& db = till.db();
    const QString id = till.session.aktualni_id;
    const QVariant fik =
        db::scalar(db, QStringLiteral("select fik from eet where id = ?"), {id.toLongLong()});
    if (fik.isValid() && !fik.isNull()) {
        till.prompt().message(QStringLiteral("Účtenka již odeslána na EET!"));
        return false;
    }
    // A receipt that was sent before (its attempt failed) goes again exactly as it went.
    if (till.current.changesSentValues()) {
        till.current.refresh();
        till.prompt().message(sentReceiptMessage());
        return false;
    }
    till.panel.eetEnabled = false;

    // The values of the receipt as the panel holds them.
    QMap<QString, QVariant> receipt = readReceipt(db, id);
    for (auto it = receipt.begin(); it != receipt.end(); ++it)
        it.value() = till.current.value(it.key()).isValid() ? till.current.value(it.key()) : it.value();
    registerReceipt(db, till.clock(), id, receipt, RegistrationPath::Button);

    till.current.refresh();
    nahled(till, till.current.text(col::celk_trzba), till.current.text(col::ucelplatby));
    till.panel.amountEnabled = false;
    till.panel.vatEnabled = false;
    till.panel.numberLabel = till.current.text(col::uctenka_cislo);
    till.panel.numberLabelVisible = true;
    return true;
}

QString unsentSql()
{
    return QStringLiteral("select * from eet where fik ISNULL and celk_trzba <> 0 and dat_trzby NOTNULL");
}

int resendUnsent(QSqlDatabase& db, const Clock& clock, BusyIndicator& busy, const QString& lockFolder)
{
    // An invoice run of the same folder sends its receipt meanwhile: wait for it, then read
    // the list, so no receipt is sent by both at once.
    RunLock lock(lockFolder.isEmpty() ? QString() : eetSendLockFile(lockFolder));
    if (!lockFolder.isEmpty() && !lock.acquire(resendLockWaitMs))
        throw VornixError(
            lock.error().isEmpty()
                ? QStringLiteral("Účtenky právě odesílá jiné spuštění programu (faktura ze "
                                 "souboru). Zkuste to prosím za chvíli.")
                : QStringLiteral("Zámek „%1“ nelze otevřít: %2").arg(lock.file(), lock.error()));
    QStringList ids;
    {
        QSqlQuery q = db::exec(db, unsentSql());
        while (q.next())
            ids << q.value(col::id).toString();
    }
    busy.show();
    busy.posun();
    int sent = 0;
    try {
        for (const QString& id : ids) {
            Odesli_eet(db, clock, id);
            ++sent;
            busy.posun();
        }
    } catch (...) {
        busy.close();
        throw;
    }
    busy.close();
    return sent;
}

QString writeErrorFile(QSqlDatabase& db, Prompt& prompt, const QString& folder, const QVariant& datOdesl,
                       const QString& number)
{
    if (!datOdesl.isValid() || datOdesl.isNull()) {
        prompt.message(QStringLiteral("Neodeslaná účtenka! Načtěte a opakujte EET!"));
        return QString();
    }
    const QString text =
        db::scalar(db, QStringLiteral("select chyba from eet where uctenka_cislo = ?"), {number}).toString();
    return writeLines(folder, QStringLiteral("chyba.xml"), text);
}

QString writeXmlFile(QSqlDatabase& db, Prompt& prompt, const QString& folder, const QVariant& datOdesl,
                     const QString& number)
{
    if (!datOdesl.isValid() || datOdesl.isNull()) {
        prompt.message(QStringLiteral("Neodeslaná účtenka! Načtěte a opakujte EET!"));
        return QString();
    }
    QString xml =
        db::scalar(db, QStringLiteral("select zprava_xml from eet where uctenka_cislo = ?"), {number})
            .toString();
    xml.replace(QStringLiteral("><"), QStringLiteral(">\r<"));
    return writeLines(folder, QStringLiteral("odeslane.xml"), xml);
}
