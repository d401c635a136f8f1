#include "eet/registration.h"

#include "base/busyindicator.h"
#include "base/clock.h"
#include "base/dates.h"
#include "base/eetinterface.h"
#include "base/error.h"
#include "base/money.h"
#include "base/paths.h"
#include "base/prompt.h"
#include "base/runlock.h"
#include "db/columns.h"
#include "db/database.h"
#include "db/settingsrow.h"
#include "eetclient/eetclient.h"
#include "eetclient/environment.h"
#include "eetclient/formats.h"
#include "eetclient/transport.h"
#include "print/receiptprint.h"
#include "receipts/completion.h"
#include "till/till.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QSysInfo>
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

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// What one registration did.
enum class Outcome {
    Sent,    // the message went (with or without a FIK)
    Refused, // no interface to go under: nothing left the till; the reason is in chyba
    Busy,    // another sender holds the receipt; nothing was done
};

// The interface a receipt goes under and the settings it is sent with. A receipt keeps the
// interface of its first attempt: a v3 receipt is sent again under v3 (with the settings kept
// for v3 once the endpoint moved to v4), a v4 receipt under v4. A receipt never attempted
// goes under the interface of the configured endpoint.
struct Route {
    int version = 3;
    QString url, dic, idprovoz, certsoubor, certheslo;
    QString problem; // why the receipt cannot be sent; empty when it can
};

Route routeFor(const SettingsRow& s, const QMap<QString, QVariant>& receipt)
{
    Route r;
    const QString url = s.text(QStringLiteral("url"));
    const int current = eetif::interfaceForUrl(url);
    const QVariant stored = receipt.value(QStringLiteral("eet_verze"));
    r.version = isNull(stored) ? current : stored.toInt();
    if (r.version == 4) {
        r.url = url;
        r.dic = s.text(QStringLiteral("dic"));
        r.idprovoz = s.text(QStringLiteral("idprovoz"));
        r.certsoubor = s.text(QStringLiteral("certsoubor"));
        r.certheslo = s.text(QStringLiteral("certheslo"));
        if (current != 4)
            r.problem =
                QStringLiteral("Účtenka %1 byla odeslána podle EET 2.0, ale nastavená adresa služby EET "
                               "je pro EET verze 3. Nastavte adresu služby EET 2.0.")
                    .arg(receipt.value(QStringLiteral("uctenka_cislo")).toString());
        return r;
    }
    r.version = 3;
    const V3Settings v3 = v3Settings(s);
    r.url = v3.url;
    r.dic = v3.dic;
    r.idprovoz = v3.idprovoz;
    r.certsoubor = v3.certsoubor;
    r.certheslo = v3.certheslo;
    if (r.url.isEmpty())
        r.problem =
            QStringLiteral("Účtenku %1 nelze odeslat: byla vystavena podle EET verze 3 a adresa služby "
                           "EET verze 3 není nastavena.")
                .arg(receipt.value(QStringLiteral("uctenka_cislo")).toString());
    return r;
}

// Everything a sending of this receipt goes with, decided from the settings and the row.
struct Plan {
    Route route;
    SentFacts before;
    bool first = true;
    bool v4 = false;
    QString mode, registerId;
    QString attempt, saleTime, sendTime, number, total;
};

Plan planFor(const SettingsRow& s, const Clock& clock, const QMap<QString, QVariant>& receipt,
             RegistrationPath path)
{
    Plan p;
    p.route = routeFor(s, receipt);
    p.first = isNull(receipt.value(QStringLiteral("dat_odesl")));
    p.v4 = p.route.version == 4;
    // A repeated v3 sending names the place of sale exactly as the first one did.
    p.before = p.first || p.v4 ? SentFacts() : sentFacts(receipt.value(QStringLiteral("rezim")));
    if (p.before.stored) {
        p.route.idprovoz = p.before.premises;
        p.route.dic = p.before.dic;
    }
    // The premises or unit as the message carries it ("01101" goes as 1101), so that the
    // facts kept with the receipt are what the service got.
    const std::string premises = str(p.route.idprovoz);
    if (const auto normal = p.v4 ? eet::normalizeIdJednotky(premises) : eet::normalizeIdProvoz(premises))
        p.route.idprovoz = qs(*normal);
    p.mode = p.before.stored ? p.before.jednRezim : s.text(QStringLiteral("jedn_rezim"));
    p.registerId = p.before.stored ? p.before.registerId : s.text(QStringLiteral("idkasa"));

    const QString stored = receipt.value(col::dat_trzby).toString();
    const QDateTime now = clock.now();
    p.attempt = storedDateTime(now);
    p.saleTime = stored;
    p.saleTime.replace(QLatin1Char(' '), QLatin1Char('T'));
    p.sendTime = p.attempt;
    p.sendTime.replace(QLatin1Char(' '), QLatin1Char('T'));
    if (path == RegistrationPath::Resend) {
        const QDateTime sale = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        p.saleTime += utcOffsetSuffix(sale.isValid() ? sale : now);
        p.sendTime += utcOffsetSuffix(now);
    }
    p.number = receipt.value(QStringLiteral("uctenka_cislo")).toString();
    p.total = formatAmount(receipt.value(QStringLiteral("celk_trzba")).toDouble());
    return p;
}

void configure(eet::Klient& k, const SettingsRow& s, const Plan& p, const QMap<QString, QVariant>& receipt,
               RegistrationPath path)
{
    const int timeout = s.value(QStringLiteral("timeout")).toInt();
    if (path == RegistrationPath::Button) {
        k.SetTimeout(timeout);
        k.SetURL(str(p.route.url));
    } else {
        k.SetURL(str(p.route.url));
        k.SetTimeout(timeout);
    }
    k.SetProtocol(p.route.version);
    k.DIC(str(p.route.dic));
    k.CertHeslo(str(p.route.certheslo));
    k.CertSb(str(p.route.certsoubor));
    if (!p.v4)
        k.SetMode(p.mode == QLatin1String("A") ? 1 : 0);
    k.SetVerification(s.value(QStringLiteral("overeni")).toInt() == 1);
    k.IDProvoz(str(p.route.idprovoz));
    k.IDPokl(str(p.registerId));

    // Version 3 carries all thirteen amounts (an empty one as 0.00); version 4 only the two
    // drawing amounts, and only when the receipt has them: a missing amount there means
    // "not given", not zero.
    for (size_t i = p.v4 ? eet::Klient::kFirstV4Param : 0; i < 13; ++i) {
        const QVariant v = receipt.value(col::eetAmounts[i]);
        if (p.v4 && (isNull(v) || v.toString().trimmed().isEmpty()))
            continue;
        k.SetParam(eet::Klient::kParams[i].first, str(formatAmount(v.toDouble())));
    }
    if (path == RegistrationPath::Button)
        k.SetSwitch(true);
    // The operator's own trust anchor for the service's answers (a local or test service).
    const QString answerCa = programFolder() + QStringLiteral("/eet-ca.pem");
    if (QFile::exists(answerCa))
        k.SetAnswerCAFile(str(answerCa));
}

// The service refuses a message signed by a certificate outside its validity, judged by the
// real time of its arrival (not the till's clock, which a test or a wrong setting may move).
QString certificateValidityProblem(const Route& r, const QDateTime& now)
{
    eet::CertificateInfo info;
    try {
        info = eet::inspectCertificate(str(r.certsoubor), str(r.certheslo));
    } catch (const eet::Chyba&) {
        return QString(); // the message could not be built: Prepare has said why
    }
    const QDateTime from = QDateTime::fromString(qs(info.notBefore), Qt::ISODate);
    const QDateTime until = QDateTime::fromString(qs(info.notAfter), Qt::ISODate);
    const QString at = QDir::toNativeSeparators(r.certsoubor);
    // The certificates of the abolished interface (issued by "EET CA 1") are refused by EET 2.0
    // with error 4.
    // A playground, trial or test certificate is refused by the production service (error 4).
    const bool production = eetif::isProductionHost(r.url);
    QString elsewhere;
    if (info.environment == eet::CertEnvironment::Playground)
        elsewhere = QStringLiteral("pro playground");
    else if (info.environment == eet::CertEnvironment::Trial)
        elsewhere = QStringLiteral("neprodukční (zkušební)");
    else if (info.environment == eet::CertEnvironment::Test)
        elsewhere = QStringLiteral("testovací");
    if (r.version == 4 && production && !elsewhere.isEmpty())
        return QStringLiteral(
                   "Účtenku nelze odeslat na EET: certifikát „%1“ je %2 a produkční služba EET jej "
                   "odmítne. Nastavte produkční certifikát z MOJE daně, nebo adresu testovacího "
                   "prostředí.")
            .arg(at, elsewhere);
    if (r.version == 4 && info.environment == eet::CertEnvironment::V3)
        return QStringLiteral(
                   "Účtenku nelze odeslat na EET: certifikát „%1“ vydala certifikační autorita EET "
                   "CA 1 pro EET verze 3; služba EET 2.0 jej odmítne. Nastavte certifikát pro EET "
                   "2.0.")
            .arg(at);
    if (from.isValid() && now < from)
        return QStringLiteral("Účtenku nelze odeslat na EET: certifikát „%1“ platí až od %2; EET by zprávu "
                              "odmítl.")
            .arg(at, from.toLocalTime().toString(QStringLiteral("d. M. yyyy H:mm")));
    if (until.isValid() && now > until)
        return QStringLiteral("Účtenku nelze odeslat na EET: platnost certifikátu „%1“ skončila %2; EET by "
                              "zprávu odmítl.")
            .arg(at, until.toLocalTime().toString(QStringLiteral("d. M. yyyy H:mm")));
    return QString();
}

// Why the service would certainly refuse this sending, known before anything leaves: the
// message is built and signed (values, identity, unit, register, address, certificate and its
// password) without being sent. Empty when it can go.
QString preflight(eet::Klient& k, const Plan& p)
{
    if (!p.route.problem.isEmpty())
        return p.route.problem;
    try {
        eet::checkServiceUrl(str(p.route.url));
        k.Prepare(p.first, str(p.number), str(p.saleTime), str(p.sendTime), str(p.total));
    } catch (const eet::Chyba& e) {
        return QStringLiteral("Účtenku nelze odeslat na EET: %1").arg(qs(e.what()));
    }
    return certificateValidityProblem(p.route, QDateTime::currentDateTimeUtc());
}

// One sender of a receipt at a time, whatever the path (the button, an invoice run, the resend
// at close or in the background, another till on the same database): the sender claims the
// row in the database before it sends and frees it when the answer is stored. A claim of a
// process that ended on this machine, or one older than sendClaimSeconds, is free.
class SendClaim
{
  public:
    SendClaim(QSqlDatabase& db, const QString& id) : m_db(db), m_id(id.toLongLong())
    {
        m_token = QStringLiteral("%1|%2|%3")
                      .arg(QSysInfo::machineHostName())
                      .arg(QCoreApplication::applicationPid())
                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    ~SendClaim()
    {
        if (!m_held)
            return;
        try {
            db::exec(m_db,
                     QStringLiteral(
                         "update eet set odesila = NULL, odesila_od = NULL where id = ? and odesila = ?"),
                     {m_id, m_token});
        } catch (const VornixError& e) {
            // The claim lapses by itself after sendClaimSeconds.
            qWarning("vornix: nárok na odeslání účtenky nelze uvolnit (%s)", qPrintable(e.text()));
        }
    }
    SendClaim(const SendClaim&) = delete;
    SendClaim& operator=(const SendClaim&) = delete;

    // Takes the row when it has no FIK and no live claim. Returns whether it is held.
    bool acquire()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QSqlQuery q =
            db::exec(m_db,
                     QStringLiteral("update eet set odesila = ?, odesila_od = ? where id = ? and fik ISNULL "
                                    "and (odesila ISNULL or odesila_od ISNULL or odesila_od < ?)"),
                     {m_token, now, m_id, now - sendClaimSeconds});
        if (q.numRowsAffected() == 1)
            return m_held = true;
        q.finish();
        // A claim left by a process of this machine that has ended is taken over.
        const QString other =
            db::scalar(m_db, QStringLiteral("select odesila from eet where id = ? and fik ISNULL"), {m_id})
                .toString();
        const QStringList parts = other.split(QLatin1Char('|'));
        if (parts.size() != 3 || parts[0] != QSysInfo::machineHostName() ||
            processRunning(parts[1].toLongLong()))
            return false;
        QSqlQuery t =
            db::exec(m_db,
                     QStringLiteral("update eet set odesila = ?, odesila_od = ? where id = ? and fik ISNULL "
                                    "and odesila = ?"),
                     {m_token, now, m_id, other});
        return m_held = t.numRowsAffected() == 1;
    }

  private:
    QSqlDatabase& m_db;
    qlonglong m_id;
    QString m_token;
    bool m_held = false;
};

// The registration sequence shared by the button and Odesli_eet.
Outcome registerReceipt(QSqlDatabase& db, const Clock& clock, const QString& id,
                        const QMap<QString, QVariant>& given, RegistrationPath path)
{
    try {
        SendClaim claim(db, id);
        if (!claim.acquire())
            return Outcome::Busy;
        // Read again under the claim: another sender may have sent the receipt meanwhile, and
        // a receipt that went once goes again exactly as it went, as a repeated sending.
        const QMap<QString, QVariant> fresh = readReceipt(db, id);
        QMap<QString, QVariant> receipt =
            path == RegistrationPath::Resend || !isNull(fresh.value(col::dat_odesl)) ? fresh : given;
        for (const QString& c : {col::dat_odesl, col::uuid_zpravy, col::rezim, QStringLiteral("eet_verze")})
            receipt.insert(c, fresh.value(c));

        const SettingsRow s = readSettings(db);
        const Plan plan = planFor(s, clock, receipt, path);
        const Route& route = plan.route;
        const bool v4 = plan.v4;
        const QString& attempt = plan.attempt;
        const QString& mode = plan.mode;
        const QString& registerId = plan.registerId;

        // Nothing leaves when the service would certainly refuse the message: the receipt stays
        // unsent (its first sending is still to come) and says why, in the list and in the
        // error file. A receipt without an interface to go under is passed over; any other
        // refusal ends the command, as the component's own refusals always did.
        if (!route.problem.isEmpty()) {
            db::exec(db, QStringLiteral("update eet set chyba = ? where id = ?"),
                     {route.problem, id.toLongLong()});
            return Outcome::Refused;
        }
        eet::Klient k;
        configure(k, s, plan, receipt, path);
        // The message is built and signed once, with the UUID the attempt is recorded under.
        const QString messageUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        k.SetUUID(str(messageUuid));
        const QString refusal = preflight(k, plan);
        if (!refusal.isEmpty()) {
            db::exec(db, QStringLiteral("update eet set chyba = ? where id = ?"), {refusal, id.toLongLong()});
            throw VornixError(refusal);
        }

        // The attempt, its interface and its message UUID are committed before anything
        // leaves: a run that dies while the service answers leaves a row that is known to have
        // been sent, and the next sending of it is a repeated one under the same interface.
        // What this attempt sends about the place of sale is kept with the receipt too, so that
        // a reprint shows it even after the settings changed: premises|mode|register|DIČ
        // (under version 4 unit||register|EIČ: there is no mode).
        const QString sentFactsText =
            QStringList{route.idprovoz,
                        v4 ? QString()
                           : (mode == QLatin1String("A") ? QStringLiteral("1") : QStringLiteral("0")),
                        registerId, route.dic.trimmed()}
                .join(QLatin1Char('|'));
        db::exec(db,
                 QStringLiteral("update eet set dat_odesl = ?, uuid_zpravy = ?, rezim = ?, eet_verze = ? "
                                "where id = ?"),
                 {attempt, messageUuid, sentFactsText, route.version, id.toLongLong()});

        try {
            k.SendPrepared();
        } catch (const eet::Chyba& e) {
            // The component refused before sending: the attempt did not happen.
            const QString why = QStringLiteral("Účtenku nelze odeslat na EET: %1").arg(qs(e.what()));
            db::exec(
                db,
                QStringLiteral("update eet set dat_odesl = ?, uuid_zpravy = ?, rezim = ?, eet_verze = ?, "
                               "chyba = ? where id = ?"),
                {fresh.value(col::dat_odesl), fresh.value(col::uuid_zpravy), fresh.value(col::rezim),
                 fresh.value(QStringLiteral("eet_verze")), why, id.toLongLong()});
            throw VornixError(why);
        }

        // Version 4 has no PKP and no BKP: their columns stay empty rather than hold "".
        const auto code = [&](const std::string& text) { return v4 ? QVariant() : QVariant(qs(text)); };
        const QString uuid = qs(k.GetUUID());
        const QString fik = qs(k.GetFIK());
        // The service's name of this exchange; NULL when it sent none (no answer at all).
        const QVariant transaction =
            k.GetTransactionId().empty() ? QVariant() : QVariant(qs(k.GetTransactionId()));
        if (!fik.isEmpty()) {
            // The service's warnings (an EIČ that differs from the certificate's, a unit number
            // not shaped like an assigned one, …) stay with the confirmed receipt, where the
            // error view and the status line show them; NULL when there were none.
            const QVariant warnings = k.GetError().empty() ? QVariant() : QVariant(qs(k.GetError()));
            QString received = qs(k.GetReceivedAt()).left(19);
            received.replace(QLatin1Char('T'), QLatin1Char(' '));
            storeAnswer(
                db, fik,
                QStringLiteral("update eet set uuid_zpravy = ?, pkpplain = ?, pkp = ?, fik = ?, bkp = ?, "
                               "zprava_xml = ?, dat_prijeti = ?, test_odpoved = ?, chyba = ?, transakce = ? "
                               "where id = ?"),
                {uuid, code(k.GetPKPPlain()), code(k.GetPKP()), fik, code(k.GetBKP()), qs(k.GetXML()),
                 received, k.GetTest() ? QStringLiteral("A") : QStringLiteral("N"), warnings, transaction,
                 id.toLongLong()});
        } else {
            storeAnswer(db, fik,
                        QStringLiteral("update eet set uuid_zpravy = ?, pkpplain = ?, pkp = ?, bkp = ?, "
                                       "zprava_xml = ?, chyba = ?, transakce = ? where id = ?"),
                        {uuid, code(k.GetPKPPlain()), code(k.GetPKP()), code(k.GetBKP()), qs(k.GetXML()),
                         qs(k.GetError()), transaction, id.toLongLong()});
        }
        return Outcome::Sent;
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

QString busyText(const QMap<QString, QVariant>& receipt)
{
    return QStringLiteral("Účtenku %1 právě odesílá na EET jiné spuštění programu. Počkejte na jeho výsledek "
                          "a účtenku pak načtěte znovu.")
        .arg(receipt.value(QStringLiteral("uctenka_cislo")).toString());
}

// Registers a receipt; one that cannot be sent under its interface is reported as an error.
void registerOrReport(QSqlDatabase& db, const Clock& clock, const QString& id,
                      const QMap<QString, QVariant>& receipt, RegistrationPath path)
{
    switch (registerReceipt(db, clock, id, receipt, path)) {
    case Outcome::Sent:
        return;
    case Outcome::Refused:
        throw VornixError(
            db::scalar(db, QStringLiteral("select chyba from eet where id = ?"), {id.toLongLong()})
                .toString());
    case Outcome::Busy:
        throw VornixError(busyText(receipt));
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

QString refusalBeforeSending(QSqlDatabase& db, const Clock& clock, const QMap<QString, QVariant>& receipt)
{
    try {
        const SettingsRow s = readSettings(db);
        const Plan plan = planFor(s, clock, receipt, RegistrationPath::Button);
        eet::Klient k;
        configure(k, s, plan, receipt, RegistrationPath::Button);
        return preflight(k, plan);
    } catch (const eet::Chyba& e) {
        return QStringLiteral("Účtenku nelze odeslat na EET: %1").arg(qs(e.what()));
    } catch (const std::exception& e) {
        return QStringLiteral("Účtenku nelze odeslat na EET: %1").arg(qs(e.what()));
    }
}

void Odesli_eet(QSqlDatabase& db, const Clock& clock, const QString& id)
{
    registerOrReport(db, clock, id, readReceipt(db, id), RegistrationPath::Resend);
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
    registerOrReport(db, till.clock(), id, receipt, RegistrationPath::Button);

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
    QStringList stranded;
    try {
        for (const QString& id : ids) {
            const QMap<QString, QVariant> receipt = readReceipt(db, id);
            const Outcome outcome = registerReceipt(db, clock, id, receipt, RegistrationPath::Resend);
            if (outcome == Outcome::Sent)
                ++sent;
            else if (outcome == Outcome::Refused)
                stranded << db::scalar(db, QStringLiteral("select chyba from eet where id = ?"),
                                       {id.toLongLong()})
                                .toString();
            busy.posun();
        }
    } catch (...) {
        busy.close();
        throw;
    }
    busy.close();
    // The others went; these stay unsent and the operator learns why.
    if (!stranded.isEmpty())
        throw VornixError(stranded.join(QLatin1Char('\n')) +
                          QStringLiteral("\nOstatní účtenky se odeslaly. Opravte nastavení EET, nebo program "
                                         "ukončete volbou „konec“."));
    return sent;
}

QString writeErrorFile(QSqlDatabase& db, Prompt& prompt, const QString& folder, const QVariant& datOdesl,
                       const QString& number)
{
    QSqlQuery q =
        db::exec(db, QStringLiteral("select chyba, transakce from eet where uctenka_cislo = ?"), {number});
    QString text;
    if (q.next()) {
        text = q.value(0).toString();
        // The support of the Financial Administration finds the exchange by this id.
        if (!q.value(1).toString().isEmpty())
            text += QStringLiteral("\nIdentifikátor transakce EET (X-Global-Transaction-Id): ") +
                    q.value(1).toString();
    }
    q.finish();
    // A receipt refused before sending was never sent, but its reason is worth reading.
    if ((!datOdesl.isValid() || datOdesl.isNull()) && text.trimmed().isEmpty()) {
        prompt.message(QStringLiteral("Neodeslaná účtenka! Načtěte a opakujte EET!"));
        return QString();
    }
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
