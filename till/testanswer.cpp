/*
 * The wording and the test for receipts confirmed by a test answer.
 */
#include "till/testanswer.h"

QString testAnswerLine()
{
    return QStringLiteral("Testovací prostředí EET – tržba nebyla zaevidována");
}

bool isTestConfirmation(const QVariant& fik, const QVariant& testOdpoved)
{
    // A NULL or empty code is never a test confirmation.
    return !fik.isNull() && !fik.toString().isEmpty() && testOdpoved.toString() == QLatin1String("A");
}
