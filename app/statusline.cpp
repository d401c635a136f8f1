/*
 * Turns a registration result into the EET status text: the failure with its error, a test answer,
 * or the accepted code, each followed by any warnings.
 */
#include "app/statusline.h"

#include "till/testanswer.h"

QString registrationStatusText(const RegistrationResult& r)
{
    // The receipt part is empty without a number; the number 12 gives " účtenka 12".
    const QString receipt = r.number.isEmpty() ? QString() : QStringLiteral(" účtenka %1").arg(r.number);
    if (!r.ok())
        return QStringLiteral("EET:%1 NEODESLÁNA – %2").arg(receipt, r.error.simplified());
    // The service's warnings come with the code (an EIČ that differs from the certificate's…).
    const QString warnings =
        r.warnings.isEmpty() ? QString() : QStringLiteral(" – ") + r.warnings.simplified();
    if (r.test)
        return QStringLiteral("EET:%1 %2 (%3 %4)")
                   .arg(receipt.isEmpty() ? QString() : receipt + u':', testAnswerLine(), r.codeName(),
                        r.fik) +
               warnings;
    return QStringLiteral("EET:%1 přijata, %2 %3").arg(receipt, r.codeName(), r.fik) + warnings;
}
