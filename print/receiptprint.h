#pragma once

#include "till/printmode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Till;
class Report;
class ReportOutput;

// What one tiskuct call did, for the caller and for tests.
struct PrintOutcome {
    bool done = false;     // false: refused (missing template, no receipt); a message was shown
    QString templateFile;  // base name with extension, e.g. "uctenka.vxr"
    bool itemised = false; // breakdown layout
    bool a4 = false;       // uctenkova other than "A"
    int copies = 1;
};

// The template base names for the printer kind and layout.
QString receiptTemplateName(bool receiptPrinter, bool itemised);
// Template file extension of the engine.
inline const QString templateExtension = QStringLiteral(".vxr");

// Stored header/footer bytes to at most three printed lines: decoded from UTF-8, a leading
// byte-order mark or "?" dropped (the text from its second character, at most 1000), split
// into lines.
QStringList printedLines(const QByteArray& stored);

// Lines of a text as a line-oriented editor sees them: CR LF, LF or CR end a line; a final
// line break does not start another line.
QList<QByteArray> splitLines(const QByteArray& text);
QStringList splitLines(const QString& text);

// Establishment label: idprovoz followed by "/zjed.rež." or "/běž.rež.".
QString establishmentLabel(const QString& idprovoz, const QString& jednRezim);

// What a receipt was sent to EET with, as registration stores it in the `rezim` column:
// "premises|mode|register|DIČ" (mode "1" simplified, "0" ordinary; under EET 2.0
// "unit||register|EIČ", no mode). `stored` is false for a
// receipt never sent, or sent before these facts were kept.
struct SentFacts {
    bool stored = false;
    QString premises;
    QString jednRezim; // "A" simplified, "N" ordinary, as in the settings row
    QString registerId;
    QString dic;
};
SentFacts sentFacts(const QVariant& rezim);

// Prints the receipt of the receipt panel (Till::session.aktualni_id) in one of the four modes
// (the dialog print prints the pages last prepared).
// Rebuilds the scratch table eet_tu, loads the template into `report` (the receipt report,
// whose prepared pages survive between calls) and hands the result to `out`. In report
// design mode every mode opens the designer instead. Throws VornixError on database errors.
PrintOutcome tiskuct(Till& till, Report& report, PrintMode mode, ReportOutput& out);

// The line a receipt of EET 2.0 prints in place of the POK while the sale is not confirmed.
QString laterLine();

// The interface of a receipt: its stored eet_verze, or for one never sent the interface of the
// configured endpoint.
int receiptInterface(const QVariant& eetVerze, const QString& url);

// "tisk": refuses a receipt never sent to EET (dat_odesl NULL) with "Chybí odeslání na EET!",
// else mode 3.
bool tiskButton(Till& till, Report& report, ReportOutput& out);
