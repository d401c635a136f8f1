#pragma once

#include <QString>

class SettingsEdit;
class Till;
struct SettingsRow;

namespace settings
{

inline const QString rateOrderMessage = QStringLiteral("Sazby DPH vkládejte v sestupném pořadí!");
inline const QString rateErrorMessage = QStringLiteral("Chyba vložených sazeb DPH!");

// "uložit" of the application settings: checks every pending value and the order of the
// three VAT rates (empty reads as 0, equal rates pass, the usual rate is not compared),
// then stores the pending edits together with the number of copies in one transaction.
// Returns the refusal shown to the operator, or an empty text when everything was stored.
// A refused save stores nothing. Throws VornixError when the database fails.
QString saveAppSettings(SettingsEdit& edit, int copies);

// The main window after the application settings dialog closed (saved or not): the
// settings copies, the period edits, the breakdown button and the VAT rate box, which
// gets all three rates (even empty ones) and "0", with the usual rate selected for a VAT
// payer.
void applySettingsAfterDialog(Till& till, const SettingsRow& row);

// The external editor of the header and footer texts, as the operator typed its command line
// in the application settings: section "Editor", key "Program" of the program INI file (it
// names a program of this machine, so it is not kept in the database). Empty: the built-in
// editor.
QString externalEditor();
void setExternalEditor(const QString& command);

// Minutes between the background resends of unsent receipts while the till is open (0: no
// background resend): section "EET", key "OpakovatOdeslani" of the program INI file. Missing
// or unreadable: defaultResendMinutes.
inline constexpr int defaultResendMinutes = 5;
inline constexpr int maxResendMinutes = 240;
int resendMinutes();
void setResendMinutes(int minutes);

} // namespace settings
