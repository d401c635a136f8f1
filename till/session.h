#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <algorithm>

// A yes/no setting. The settings row stores it as "A" (yes) or "N" (no); a row can hold neither
// (NULL, or another letter typed into the table by hand), and such a value is Other: it is
// neither yes nor no, as the stored text was neither "A" nor "N".
enum class YesNo { No, Yes, Other };

// The stored text to the flag and back; Other is stored as an empty text.
YesNo yesNoFromStored(const QString& stored);
QString storedYesNo(YesNo value);

// The program-wide values of one run of the till.
struct Session {
    QString aktualni_id;              // id of the receipt shown in the receipt panel
    QString nast_ucel;                // usual purpose, as shown
    YesNo nast_uctenkova = YesNo::No; // receipt printer (yes) or A4 (no)
    YesNo nast_platce_dph = YesNo::No;
    QString nast_dphz = QStringLiteral("21");
    YesNo nast_od_do = YesNo::Yes; // receipts with a period
    YesNo nast_rozpis = YesNo::No; // itemised receipts
    bool rezim_navrhu = false;     // report design mode
    bool tichy_rezim = false;      // silent drop-file run
};

// What the receipt panel and its buttons show. Commands change it; the main window draws it.
struct PanelState {
    QString registerId; // "Označení pokladny"
    bool registerEnabled = true;

    bool nahledEnabled = false;
    bool tiskEnabled = false;
    bool eetEnabled = false;

    bool amountEnabled = true;
    bool breakdownVisible = false; // "?" beside the total
    bool periodEnabled = true;
    QDate od;
    QDate do_;

    QStringList vatItems; // dph1, dph2, dph3 (non-empty ones) and "0"
    int vatIndex = -1;
    QString vatText;
    bool vatVisible = false;
    bool vatEnabled = false;

    // The first of the box's first four entries that equals `rate`, or -1.
    int vatEntry(const QString& rate) const
    {
        const int n = std::min<int>(4, static_cast<int>(vatItems.size()));
        for (int i = 0; i < n; ++i)
            if (vatItems.at(i) == rate)
                return i;
        return -1;
    }

    QString numberLabel; // number of the receipt in the panel, empty while entering
    bool numberLabelVisible = false;
};

// Command-line switches: exact, case-sensitive "/e" and "/jo"; anything else is ignored.
void applySwitches(Session& s, const QStringList& arguments);
