/*
 * Inspects a certificate file and turns the result into the texts the EET settings dialog shows.
 * The inspector is picked at build time: with the EET client it fills a CertificateSummary from
 * that component, and without it every summary is marked unavailable. Each function here that
 * takes a summary answers an unavailable one with nothing. Description and warnings branch on the
 * interface number: 4 is EET 2.0, and any other value gets the interface 3 texts.
 */
#include "settings/certificatecheck.h"

#include "base/eetinterface.h"

#ifdef VORNIX_HAS_EETCLIENT
#include "eetclient/certificate.h"
#include "eetclient/environment.h"
#include "eetclient/error.h"
#endif

#include <QFile>
#include <QRegularExpression>
#include <exception>

namespace
{

#ifdef VORNIX_HAS_EETCLIENT
class EetClientInspector : public CertificateInspector
{
  public:
    CertificateSummary inspect(const QString& path, const QString& password) const override
    {
        CertificateSummary s;
        try {
            // The path is encoded for the file system. Any std::exception becomes the error text
            // and leaves opened false.
            const eet::CertificateInfo info =
                eet::inspectCertificate(QFile::encodeName(path).toStdString(), password.toStdString());
            s.opened = true;
            s.dic = QString::fromStdString(info.dic);
            s.subject = QString::fromStdString(info.subject);
            // The dates are read as ISO text. Text that cannot be parsed gives an invalid
            // QDateTime, which the texts below show as "?" and which never counts as expired or
            // not yet valid.
            s.validFrom = QDateTime::fromString(QString::fromStdString(info.notBefore), Qt::ISODate);
            s.validUntil = QDateTime::fromString(QString::fromStdString(info.notAfter), Qt::ISODate);
            s.environment = QString::fromLatin1(eet::environmentName(info.environment));
        } catch (const std::exception& e) {
            s.error = QString::fromUtf8(e.what());
        }
        return s;
    }
};
#else
class UnavailableInspector : public CertificateInspector
{
  public:
    CertificateSummary inspect(const QString&, const QString&) const override
    {
        CertificateSummary s;
        s.available = false;
        // The error text is filled in, but every settings function returns empty for an
        // unavailable summary before reading it.
        s.error = QStringLiteral("Kontrola certifikátu není v tomto sestavení programu k dispozici.");
        return s;
    }
};
#endif

QString shownDate(const QDateTime& t)
{
    // Stored times are UTC and are shown as the local calendar day, in day.month.year order.
    return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

bool expired(const CertificateSummary& s, const QDateTime& now)
{
    // An unknown end date never counts as expired.
    return s.validUntil.isValid() && s.validUntil < now;
}

bool notYetValid(const CertificateSummary& s, const QDateTime& now)
{
    // An unknown start date never counts as not yet valid.
    return s.validFrom.isValid() && now < s.validFrom;
}

// The interface 3 authority put DC=CZ into its subjects; the EET 2.0 one writes CN=<EIČ>, C=CZ.
bool interface3Subject(const QString& subject)
{
    // Matches DC=CZ as a whole component, ignoring case, at the start, at the end or between
    // commas. "CN=X, DC=CZ" matches; "DC=CZE" does not.
    static const QRegularExpression dc(QStringLiteral("(^|,)\\s*DC=CZ\\s*(,|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return dc.match(subject).hasMatch();
}

} // namespace

std::unique_ptr<CertificateInspector> makeCertificateInspector()
{
#ifdef VORNIX_HAS_EETCLIENT
    return std::make_unique<EetClientInspector>();
#else
    return std::make_unique<UnavailableInspector>();
#endif
}

namespace settings
{

QString certificateDescription(const CertificateSummary& s, const QDateTime& now, int iface)
{
    if (!s.available)
        return QString();
    // A file that did not open is described by its error alone.
    if (!s.opened)
        return QStringLiteral("Certifikát nelze otevřít: %1").arg(s.error);
    if (iface == 4) {
        QString text = QStringLiteral("EIČ %1, platný od %2 do %3")
                           .arg(s.dic.isEmpty() ? QStringLiteral("neuvedeno") : s.dic,
                                s.validFrom.isValid() ? shownDate(s.validFrom) : QStringLiteral("?"),
                                s.validUntil.isValid() ? shownDate(s.validUntil) : QStringLiteral("?"));
        // Only one note is added, and expiry wins. The warnings list can report both states at
        // once.
        if (expired(s, now))
            text += QStringLiteral(" (platnost skončila)");
        else if (notYetValid(s, now))
            text += QStringLiteral(" (zatím neplatí)");
        // Where it belongs, told by its issuer: a playground certificate never records a sale.
        return text + QStringLiteral(" – ") + environmentText(s.environment);
    }
    QString text = QStringLiteral("DIČ %1, platný do %2")
                       .arg(s.dic.isEmpty() ? QStringLiteral("neuvedeno") : s.dic,
                            s.validUntil.isValid() ? shownDate(s.validUntil) : QStringLiteral("?"));
    if (expired(s, now))
        text += QStringLiteral(" (platnost skončila)");
    return text;
}

QStringList certificateWarnings(const CertificateSummary& s, const QDateTime& now, const QString& settingsDic,
                                int iface)
{
    QStringList w;
    if (!s.available)
        return w;
    // An unopened file gets this single warning, because nothing else about it is known.
    if (!s.opened) {
        w << QStringLiteral("Certifikát nelze otevřít: %1").arg(s.error);
        return w;
    }
    if (expired(s, now))
        w << QStringLiteral("Platnost certifikátu skončila %1.").arg(shownDate(s.validUntil));
    if (notYetValid(s, now))
        w << QStringLiteral("Certifikát platí až od %1.").arg(shownDate(s.validFrom));
    if (iface == 4) {
        // An interface 3 certificate is recognised either by its subject or by the environment its
        // issuer reports.
        if (interface3Subject(s.subject) || s.environment == QLatin1String("v3"))
            w << QStringLiteral("Certifikát je vydán pro původní EET (rozhraní 3). EET 2.0 přijímá jen "
                                "certifikáty vydané v MOJE daně (Správa pokladních certifikátů EET).");
        // Only the entered value is trimmed, and case is ignored. " CZ123 " matches "cz123". An
        // empty certificate value against an empty entry gives no warning.
        if (s.dic.compare(settingsDic.trimmed(), Qt::CaseInsensitive) != 0)
            w << QStringLiteral("EIČ certifikátu (%1) se liší od zadaného EIČ (%2).")
                     .arg(s.dic.isEmpty() ? QStringLiteral("neuvedeno") : s.dic,
                          settingsDic.trimmed().isEmpty() ? QStringLiteral("nevyplněno")
                                                          : settingsDic.trimmed());
        return w;
    }
    if (s.dic.compare(settingsDic.trimmed(), Qt::CaseInsensitive) != 0)
        w << QStringLiteral("DIČ certifikátu (%1) se liší od DIČ v nastavení aplikace (%2).")
                 .arg(s.dic.isEmpty() ? QStringLiteral("neuvedeno") : s.dic,
                      settingsDic.trimmed().isEmpty() ? QStringLiteral("nevyplněno") : settingsDic.trimmed());
    return w;
}

QString environmentText(const QString& environment)
{
    // Any other word, "unknown" included, falls through to the unknown issuer text.
    if (environment == QLatin1String("production"))
        return QStringLiteral("produkční certifikát CA EET 2");
    if (environment == QLatin1String("trial"))
        return QStringLiteral("neprodukční (zkušební) certifikát CA EET 2");
    if (environment == QLatin1String("test"))
        return QStringLiteral("testovací certifikát CA EET 2");
    if (environment == QLatin1String("playground"))
        return QStringLiteral("certifikát CA EET 2 pro playground");
    if (environment == QLatin1String("v3"))
        return QStringLiteral("certifikát původní EET (EET CA 1)");
    return QStringLiteral("certifikát neznámého vydavatele");
}

QString environmentMismatch(const CertificateSummary& s, const QString& url)
{
    // A certificate of the original EET gets its own warning under EET 2.0 (certificateWarnings).
    if (!s.available || !s.opened || url.trimmed().isEmpty())
        return QString();
    const QString e = s.environment;
    const bool production = eetif::isProductionHost(url);
    const bool playground = eetif::isPlaygroundHost(url);
    const bool v4 = eetif::interfaceForUrl(url) == 4;
    // Only an EET 2.0 address is judged. A playground, trial or test certificate is flagged on a
    // production host.
    if (production && v4 &&
        (e == QLatin1String("playground") || e == QLatin1String("trial") || e == QLatin1String("test")))
        return QStringLiteral("Certifikát nepatří k produkční adrese služby EET: je to %1 a služba by každou "
                              "tržbu odmítla (chyba 4 – neplatný podpis). Pro produkci použijte produkční "
                              "certifikát z MOJE daně, nebo nastavte adresu testovacího prostředí.")
            .arg(environmentText(e));
    // A production certificate is flagged on a playground host. Every other pairing, including v3
    // or unknown certificates, returns empty.
    if (playground && v4 && e == QLatin1String("production"))
        return QStringLiteral("Certifikát nepatří k adrese testovacího prostředí (playground): je to %1, "
                              "který playground nepřijme, a tržby se tam neevidují. Pro evidenci nastavte "
                              "produkční adresu služby EET.")
            .arg(environmentText(e));
    return QString();
}

} // namespace settings
