#pragma once

#include "eet/eetstate.h"

#include <QString>

// The EET part of the status line after an attempt to register a receipt: its code, or why it
// was not sent. `r.test`: the code came from a test answer, which records nothing; the line
// says so instead of "přijata" and ahead of the code, so that the label, which cuts a long text
// short, keeps the whole sentence in view.
QString registrationStatusText(const RegistrationResult& r);
