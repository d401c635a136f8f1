/*
 * Classifies service URLs by interface version and by production, playground or local test host,
 * returns the fixed URLs for each version, and checks the format of two identifiers.
 */
#include "base/eetinterface.h"

#include <QRegularExpression>
#include <QUrl>

namespace eetif
{

namespace
{

QString pathWithoutTrailingSlashes(const QUrl& u)
{
    QString path = u.path();
    // A lone "/" is kept, and "/v4//" becomes "/v4".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // 127.0.0.0/8 as a dotted quad, or the IPv6 loopback in its short or full form.
    static const QRegularExpression v4(QRegularExpression::anchoredPattern(
        QStringLiteral("127(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}")));
    return v4.match(host).hasMatch() || host == QLatin1String("::1") ||
           host == QLatin1String("0:0:0:0:0:0:0:1");
}

} // namespace

int interfaceForUrl(const QString& url)
{
    const QUrl u(url.trimmed());
    const QString path = pathWithoutTrailingSlashes(u);
    if (path.endsWith(QLatin1String("/v4")))
        return 4;
    if (path.endsWith(QLatin1String("/v3")))
        return 3;
    const QString host = u.host().toLower();
    if (host == QLatin1String("trzbyeet.gov.cz") || host == QLatin1String("pg.trzbyeet.gov.cz"))
        return 4;
    return 3;
}

bool isTestUrl(const QString& url)
{
    const QUrl u(url.trimmed());
    // An invalid URL is never a test URL, even on a playground host.
    return u.isValid() && (isPlaygroundHost(url) || isLoopbackHost(u.host().toLower()));
}

bool isProductionHost(const QString& url)
{
    const QString host = QUrl(url.trimmed()).host().toLower();
    return host == QLatin1String("trzbyeet.gov.cz") || host == QLatin1String("prod.eet.cz");
}

bool isPlaygroundHost(const QString& url)
{
    const QString host = QUrl(url.trimmed()).host().toLower();
    return host == QLatin1String("pg.trzbyeet.gov.cz") || host == QLatin1String("pg.eet.cz");
}

QString playgroundUrl(int iface)
{
    return iface == 4 ? v4PlaygroundUrl : v3PlaygroundUrl;
}

QString productionUrl(int iface)
{
    return iface == 4 ? v4ProductionUrl : v3ProductionUrl;
}

bool isValidEic(const QString& eic)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("CZ[0-9]{8,10}")));
    // The whole text must be "CZ" followed by 8 to 10 digits.
    return re.match(eic).hasMatch();
}

bool isValidUnit(const QString& unit)
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,8}")));
    return re.match(unit).hasMatch();
}

} // namespace eetif
