#pragma once

#include <QString>
#include <QVariant>

// A confirmation marked test="true" (the EET playground, the local test service) carries a code
// but records nothing with the tax administration. Every place that shows such a receipt (the
// printed receipt, the receipt list, the status line) says so in these words.
QString testAnswerLine();

// Whether a receipt's stored code came from a test answer: it has a code (`fik`, the FIK or the
// POK) and `test_odpoved` is "A". A production confirmation ("N") and an unconfirmed receipt are
// not test confirmations.
bool isTestConfirmation(const QVariant& fik, const QVariant& testOdpoved);
