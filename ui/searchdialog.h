#pragma once

#include "receipts/loading.h"

#include <QAbstractListModel>
#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;
class Prompt;

// The entries of the search that match the searched text, read from the rows as the list
// needs them: each filtering reads pages of rows only until the visible part of the list is
// filled (or a short time has passed), and fetchMore() reads on when the list scrolls down or
// the dialog asks for more in the background. So the first matches show at once even with a
// million receipts. Matching: the text upper-cased by the locale's rules, anywhere in the entry
// ("parts") or at its start.
class SearchModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    // Rows in memory (tests, small lists) or read page by page (the database).
    void setEntries(QVector<SearchEntry> entries);
    void setSource(SearchPages pages);
    void filter(const QString& text, bool parts);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const SearchEntry& entry(int row) const { return m_matches.at(row); }
    // Reads on until every matching row is in the model.
    void fetchAll();
    // The first entry whose whole text equals `text`, ignoring letter case.
    std::optional<SearchEntry> findExact(const QString& text);
    // A failure to read the rows (empty when none); reading stops at it.
    QString error() const { return m_error; }

    // How many matches the first filtering aims for, and how long one read may take.
    static constexpr int firstMatches = 60;
    static constexpr int pageRows = 2000;
    static constexpr int budgetMs = 40;

  private:
    // Reads pages until `target` matches are present, the rows end or the time budget is
    // spent; returns the matches found (not yet inserted).
    QVector<SearchEntry> scan(qsizetype target, int budget);
    bool matches(const QString& text) const;

    SearchPages m_pages;
    QString m_needle;
    bool m_parts = true;
    QVector<SearchEntry> m_matches;
    qint64 m_position = 0;
    bool m_end = true;
    QString m_error;
};

// "Hledat": a searchable list over one text column. Returns the chosen entry's id.
class SearchDialog : public QDialog
{
    Q_OBJECT
  public:
    SearchDialog(Prompt& prompt, QWidget* parent = nullptr);
    void setEntries(QVector<SearchEntry> entries);
    // The receipts of a database, read as the list needs them.
    void setSource(SearchPages pages);
    qint64 chosenId() const { return m_chosen; }
    SearchModel& model() { return m_model; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refill();
    void confirm();
    void fetchInBackground();
    void reportError();

    Prompt& m_prompt;
    SearchModel m_model;
    QLineEdit* m_edit = nullptr;
    QListView* m_list = nullptr;
    QCheckBox* m_show = nullptr;
    QCheckBox* m_parts = nullptr;
    qint64 m_chosen = -1;
    QTimer* m_more = nullptr;
    bool m_errorShown = false;
};
