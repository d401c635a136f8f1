#pragma once

class QCoreApplication;

// Makes Qt's standard dialogs and widgets Czech whatever the environment's language: Qt's own
// Czech translations (qtbase_cs.qm, from Qt's translations folder) and the Czech locale as the
// default for calendars, month and day names. Amounts never go through the locale (see
// base/money), so this changes no number the till shows, stores or sends.
// Returns false when Qt's Czech translations are not installed (the locale is set anyway).
bool useCzechStandardDialogs(QCoreApplication& app);
