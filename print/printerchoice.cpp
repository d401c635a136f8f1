/*
 * Keeps printer choices as indexes in the "Tiskarna" section of the program's ini file and maps
 * them to names in the current printer list. choosePrinter opens the dialog on the default printer
 * when the stored index lies past the list, and writes only a confirmed non-negative choice.
 */
#include "print/printerchoice.h"

#include "base/paths.h"

#include <QSettings>

int readPrinterIndex(const QString& key)
{
    QSettings ini(programIniFile(), QSettings::IniFormat);
    bool ok = false;
    // Surrounding spaces are ignored, so " 2 " reads as 2; a missing or non-numeric value gives
    // -1.
    const int v = ini.value(QStringLiteral("Tiskarna/") + key).toString().trimmed().toInt(&ok);
    return ok ? v : -1;
}

void writePrinterIndex(const QString& key, int index)
{
    QSettings ini(programIniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Tiskarna/") + key, QString::number(index));
    ini.sync();
}

QString printerForIndex(int index, const QStringList& printers)
{
    if (index < 0 || index >= printers.size())
        return {};
    return printers.at(index);
}

void choosePrinter(const QString& key, PrinterChooser& chooser)
{
    const QStringList printers = chooser.printerNames();
    int current = readPrinterIndex(key);
    if (current >= printers.size())
        current = -1;
    const std::optional<int> chosen = chooser.choose(printers, current);
    if (chosen && *chosen >= 0)
        writePrinterIndex(key, *chosen);
}
