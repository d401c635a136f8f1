#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The one receipt shown in the receipt panel: "select * from eet where id = " + aktualni_id.
// Edits stay pending until post(); close() drops them. The free texts jmeno and ucelplatby
// are read through zutf and written through doutf.
class CurrentReceipt
{
  public:
    explicit CurrentReceipt(QSqlDatabase db) : m_db(std::move(db)) {}

    void open(const QString& id); // throws VornixError
    void close();
    void refresh(); // re-reads the row, dropping pending edits
    bool isOpen() const { return m_open; }
    bool isEditing() const { return !m_pending.isEmpty() || m_editing; }
    QString id() const { return m_id; }
    QString sql() const; // the statement the dataset stands for

    // Current value, pending edit included. Texts of jmeno/ucelplatby come decoded.
    QVariant value(const QString& column) const;
    QString text(const QString& column) const { return value(column).toString(); }
    bool isNull(const QString& column) const;

    // The value as stored, pending edits left aside.
    QVariant stored(const QString& column) const { return m_row.value(column); }
    // Whether the stored receipt went to EET at least once (sending time, FIK or PKP stored).
    // Such a receipt keeps its total, VAT figures, number and time of sale as they were sent.
    bool wasSent() const;
    // Whether a pending edit would change one of the values that were sent to EET.
    bool changesSentValues() const;

    void edit() { m_editing = true; }
    void setValue(const QString& column, const QVariant& v);
    // Writes pending edits with bound values; edits that hold the stored value are not
    // written. Throws VornixError (and drops the edits) when they would change a value of a
    // receipt that went to EET.
    void post();

  private:
    QSqlDatabase m_db;
    QString m_id;
    bool m_open = false;
    bool m_editing = false;
    QMap<QString, QVariant> m_row;
    QMap<QString, QVariant> m_pending;
};

// The message for a command that would change what was sent to EET.
QString sentReceiptMessage();

// True for the columns whose stored bytes are UTF-8 free text shown through zutf.
bool isFreeTextColumn(const QString& column);
