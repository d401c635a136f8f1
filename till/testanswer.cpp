#include "till/testanswer.h"

#include "db/database.h"

#include <QSqlQuery>

QString testAnswerLine()
{
    return QStringLiteral("Testovací prostředí EET – tržba nebyla zaevidována");
}

bool isTestConfirmation(const QVariant& fik, const QVariant& testOdpoved)
{
    return !fik.isNull() && !fik.toString().isEmpty() && testOdpoved.toString() == QLatin1String("A");
}

bool receiptConfirmedByTest(QSqlDatabase& db, const QString& id)
{
    QSqlQuery q =
        db::exec(db, QStringLiteral("select fik, test_odpoved from eet where id = ?"), {id.toLongLong()});
    return q.next() && isTestConfirmation(q.value(0), q.value(1));
}
