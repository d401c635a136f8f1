/*
 * Holds the rows of the receipt list for a table view. open() runs the list statement once,
 * keeping the result's column names in m_names and every row's values in m_rows, with the payer
 * text replaced by its zutf decoding. field() looks a value up by column name. data() shows only
 * the seven columns of fields(), so the statement may return more columns than the view shows.
 * field() and rowOfId() let callers read such columns, such as the code or the test flag, and find
 * a receipt by id.
 */
#include "till/receiptlist.h"

#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"
#include "till/testanswer.h"

#include <QSqlQuery>
#include <QSqlRecord>

ReceiptListModel::ReceiptListModel(QSqlDatabase db, QObject* parent)
    : QAbstractTableModel(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("ZQuery1"));
}

const QStringList& ReceiptListModel::fields()
{
    // The view's columns in order. updatt and updatp exist only when the statement computes them;
    // without them those cells show empty.
    static const QStringList f{
        col::idkasa, col::uctenka_cislo,      col::jmeno, QStringLiteral("updatt"), col::celk_trzba,
        col::fik,    QStringLiteral("updatp")};
    return f;
}

const QStringList& ReceiptListModel::titles()
{
    static const QStringList t{QStringLiteral("idkasa"),    QStringLiteral("číslo"), QStringLiteral("jméno"),
                               QStringLiteral("vystavena"), QStringLiteral("Kč"),    QStringLiteral("fik"),
                               QStringLiteral("příjata")};
    return t;
}

const QList<int>& ReceiptListModel::widths()
{
    // Widths per column, in the same order as fields() and titles().
    static const QList<int> w{39, 50, 110, 112, 46, 224, 132};
    return w;
}

void ReceiptListModel::open(const QString& sql)
{
    // The reset brackets the clearing and the reading, so views drop their old rows first. The
    // catch below ends the reset too when the query throws, which leaves an empty list.
    beginResetModel();
    m_rows.clear();
    m_names.clear();
    m_sql = sql;
    try {
        // The payer is read as bytes so that zutf decides how malformed UTF-8 is shown.
        QString withRaw = sql;
        // Only a statement that begins exactly with "select *," gets the extra column. Position 9
        // is just after the comma, so "select *, substr(...)" becomes "select *, cast(jmeno as
        // blob) as vx_jmeno, substr(...)". Any other statement keeps jmeno as the driver returns
        // it.
        if (withRaw.startsWith(QLatin1String("select *,")))
            withRaw.insert(9, QStringLiteral(" cast(jmeno as blob) as vx_jmeno,"));
        QSqlQuery q = db::exec(m_db, withRaw);
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            m_names << r.fieldName(i);
        const int jm = m_names.indexOf(col::jmeno);
        const int raw = m_names.indexOf(QStringLiteral("vx_jmeno"));
        const int n = r.count();
        while (q.next()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i)
                row[i] = q.value(i);
            // Both columns must be present. A NULL payer keeps its NULL rather than becoming an
            // empty decoded text.
            if (jm >= 0 && raw >= 0 && !row[raw].isNull())
                row[jm] = zutf(row[raw].toByteArray());
            m_rows.push_back(std::move(row));
        }
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

int ReceiptListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ReceiptListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fields().size());
}

QVariant ReceiptListModel::field(int row, const QString& name) const
{
    const int c = m_names.indexOf(name);
    // An unknown row or column name gives an invalid value, which data() shows as an empty cell.
    if (row < 0 || row >= m_rows.size() || c < 0)
        return QVariant();
    return m_rows.at(row).at(c);
}

int ReceiptListModel::rowOfId(const QString& id) const
{
    // Ids are compared as text, so "7" matches a stored 7; the first matching row wins.
    const int c = m_names.indexOf(col::id);
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).at(c).toString() == id)
            return i;
    return -1;
}

QVariant ReceiptListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole) {
        const QVariant v = field(index.row(), fields().at(index.column()));
        return v.isNull() ? QVariant(QString()) : v;
    }
    // The whole text on hover, for a column narrower than its content. A receipt confirmed by a
    // test answer says on every cell that its code records nothing.
    if (role == Qt::ToolTipRole) {
        const QVariant v = field(index.row(), fields().at(index.column()));
        QString tip = v.isNull() ? QString() : v.toString();
        // The test line goes on a line of its own after the cell text, or stands alone for an
        // empty cell. fik and test_odpoved are read from columns the view does not show.
        if (isTestConfirmation(field(index.row(), col::fik),
                               field(index.row(), QStringLiteral("test_odpoved"))))
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + testAnswerLine();
        // An empty tip gives no value, so no tooltip appears.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    // Only the amount column is right-aligned, matching header section 4, which is celk_trzba's
    // place in fields().
    if (role == Qt::TextAlignmentRole && fields().at(index.column()) == QLatin1String("celk_trzba"))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant ReceiptListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return titles().value(section);
    if (role == Qt::TextAlignmentRole && section == 4)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}
