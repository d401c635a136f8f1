#pragma once

#include "eet/eetstate.h"

#include <QString>

// The EET part of the status line after an attempt to register a receipt: its code, or why it
// was not sent. `testAnswer`: the code came from a test answer, which records nothing; the line
// says so ahead of the code, so that it stays in view when the label cuts the text short.
QString registrationStatusText(const RegistrationResult& r, bool testAnswer);
