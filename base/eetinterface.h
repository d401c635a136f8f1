#pragma once

#include <QString>

// Which EET interface a configured service address names, and the rules for the values that
// differ between the interfaces. The EET client component applies the same address rule when
// it sends; this copy lets the program decide without the component (labels, checks, storage).
namespace eetif
{

// The official service addresses.
inline const QString v4ProductionUrl =
    QStringLiteral("https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4");
inline const QString v4PlaygroundUrl =
    QStringLiteral("https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4");
inline const QString v3ProductionUrl =
    QStringLiteral("https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3");
inline const QString v3PlaygroundUrl = QStringLiteral("https://pg.eet.cz/eet/services/EETServiceSOAP/v3");

// 4 (EET 2.0) when the path ends in /v4 (a trailing slash or a query does not matter), or when
// the host is one of the EET 2.0 hosts and the path does not end in /v3; otherwise 3.
int interfaceForUrl(const QString& url);

// A playground host of either interface, or a loopback host (the local test service): sales
// sent there are not recorded.
bool isTestUrl(const QString& url);

// The official production host of either interface (trzbyeet.gov.cz, prod.eet.cz).
bool isProductionHost(const QString& url);
// The official playground host of either interface (pg.trzbyeet.gov.cz, pg.eet.cz).
bool isPlaygroundHost(const QString& url);

// The playground and production addresses of an interface (3 or 4).
QString playgroundUrl(int iface);
QString productionUrl(int iface);

// EIČ: "CZ" and 8 to 10 digits.
bool isValidEic(const QString& eic);
// Číslo evidenční jednotky: 1 to 999999999 written without leading zeros.
bool isValidUnit(const QString& unit);

} // namespace eetif
