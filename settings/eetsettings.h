#pragma once

#include "base/eetinterface.h"

#include <QString>

class SettingsEdit;

namespace settings
{

// The interface 3 endpoints; the address field offers them beside the EET 2.0 ones.
inline const QString playgroundUrl = eetif::v3PlaygroundUrl;
inline const QString productionUrl = eetif::v3ProductionUrl;

// Exactly the interface 3 playground address.
inline bool isPlayground(const QString& url)
{
    return url == playgroundUrl;
}

// The question asked before saving an address where sales are recorded for real.
inline QString productionQuestion(bool verification)
{
    return QStringLiteral("POZOR - pokračujete v produkčním provozu\r\n") +
           (verification ? QStringLiteral(" a ověřovacím režimu!") : QStringLiteral(" a ostrém režimu!"));
}

// Captions of the taxpayer's identity fields under an interface: "EIČ" and "Číslo evidenční
// jednotky" under EET 2.0, "DIČ" and "ID provozovny" under interface 3.
QString taxIdLabel(int iface);
QString unitLabel(int iface);

// One line naming the interface and environment of an address, for the EET settings dialog.
QString interfaceDescription(const QString& url);

// The refusal for the EIČ and unit number when the address (as edited, or as stored) names
// EET 2.0 and one of url, dic, idprovoz is being changed: the EIČ must be CZ and 8 to 10
// digits, the unit 1 to 999999999 without leading zeros. Interface 3 keeps only the column
// checks. Empty when the values may be stored.
QString identityRefusal(const SettingsEdit& edit);

// While the address speaks the original interface, the values being saved are also written to
// url_v3, dic_v3, idprovoz_v3, certsoubor_v3 and certheslo_v3, so receipts of that interface can
// still be resent after the switch to EET 2.0. Under EET 2.0, with an empty address, or in a
// database without those columns nothing is added.
void keepInterface3Copy(SettingsEdit& edit);

} // namespace settings
