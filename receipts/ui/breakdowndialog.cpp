/*
 * Shows the lines of a Breakdown in a fixed-size table dialog where the operator edits them, picks
 * an item from a search list or deletes one, and then saves or cancels. BreakdownModel reads and
 * writes only through the Breakdown it is given, and reports rejected numbers through Prompt.
 * BreakdownGrid closes an open editor on request and refuses keys that would add a line. TForm4
 * opens the Breakdown in exec before the dialog shows, posts each line when the cursor leaves its
 * row, and keeps a small lookup button over the current item cell. Save, cancel, post, lookup and
 * delete run through guarded, which turns a VornixError into a message.
 */
#include "receipts/ui/breakdowndialog.h"

#include "base/error.h"
#include "base/prompt.h"
#include "till/till.h"
#include "ui/searchdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Widths in pixels, in column order. Their sum of 396 plus the 14-pixel row header is the grid
// width fixed in the constructor, so the columns fill the view exactly without a horizontal scroll
// bar.
const int columnWidths[Breakdown::ColumnCount] = {256, 70, 70};
// Header captions, indexed by the same column numbers as Breakdown.
const char* const columnTitles[Breakdown::ColumnCount] = {"polozka", "cena", "ks"};
// With the scroll bars switched off, the grid is made just tall enough for the header plus 16 rows
// of 20 pixels.
const int rowHeight = 20;
const int visibleRows = 16;

} // namespace

BreakdownModel::BreakdownModel(Breakdown& data, Prompt& prompt, QObject* parent)
    : QAbstractTableModel(parent), m_data(data), m_prompt(prompt)
{
}

int BreakdownModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows, one for each Breakdown line.
    return parent.isValid() ? 0 : m_data.count();
}

int BreakdownModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Breakdown::ColumnCount;
}

QVariant BreakdownModel::data(const QModelIndex& index, int role) const
{
    // A row number past the current count gets an empty value instead of being passed on to
    // Breakdown.
    if (!index.isValid() || index.row() >= m_data.count())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // The shown text and the text put into an editor come from separate Breakdown calls, so
        // the edited form may differ from the displayed one.
        return m_data.displayText(index.row(), index.column());
    case Qt::EditRole:
        return m_data.editText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // Every column except the item name holds a number and is right-aligned.
        if (index.column() != Breakdown::Polozka)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

bool BreakdownModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // A read-only breakdown refuses edits here as well as through flags, so a direct setData call
    // cannot change it either.
    if (role != Qt::EditRole || !index.isValid() || m_data.readOnly())
        return false;
    const QString text = value.toString();
    // Breakdown decides whether the text fits the column. On refusal the operator sees the typed
    // text in the message and the cell keeps its old value.
    if (!m_data.setText(index.row(), index.column(), text)) {
        m_prompt.message(QStringLiteral("'%1' není platné číslo.").arg(text));
        return false;
    }
    // Only the edited cell is repainted.
    emit dataChanged(index, index);
    return true;
}

QVariant BreakdownModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= Breakdown::ColumnCount)
            return QVariant();
        if (role == Qt::DisplayRole)
            return QString::fromLatin1(columnTitles[section]);
        // Header alignment matches the cells below it.
        if (role == Qt::TextAlignmentRole && section != Breakdown::Polozka)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    // The row indicator marks the current line.
    if (role == Qt::DisplayRole)
        return section == m_current ? QStringLiteral("\u25B8") : QString();
    return QVariant();
}

Qt::ItemFlags BreakdownModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are always selectable. They are editable only while the breakdown is not read-only.
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!m_data.readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

void BreakdownModel::reload()
{
    // Clearing m_current inside the reset removes the row marker together with the old rows.
    beginResetModel();
    m_current = -1;
    endResetModel();
}

void BreakdownModel::rowChanged(int row)
{
    // A row number outside the table emits nothing, so a stale number from before a reload is
    // harmless.
    if (row >= 0 && row < m_data.count())
        emit dataChanged(index(row, 0), index(row, Breakdown::ColumnCount - 1));
}

// Only the header sections of the old and new rows are repainted. An old value of -1 means no
// marker was shown, so it is skipped.
void BreakdownModel::setCurrentRow(int row)
{
    const int old = m_current;
    m_current = row;
    if (old >= 0)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

// This acts only on an open editor on the current cell. Commit writes its text through setData and
// then closes it. Cancel closes it with RevertModelCache, so the typed text is thrown away.
void BreakdownGrid::finishEditing(bool commit)
{
    if (state() != EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    if (commit) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else {
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

void BreakdownGrid::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+Delete becomes deleteRequested and is accepted, so QTableView never handles it.
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        emit deleteRequested();
        e->accept();
        return;
    }
    // No line can be added: Insert and a step below the last line are refused silently.
    if (e->key() == Qt::Key_Insert ||
        (e->key() == Qt::Key_Down && currentIndex().row() >= model()->rowCount() - 1)) {
        // Example: with 3 lines, Down on row 2 (2 >= 3 - 1) is swallowed. With no lines the
        // current row is -1 and the limit is -1, so Down is swallowed too.
        e->accept();
        return;
    }
    // All other keys keep the normal table navigation and edit triggers.
    QTableView::keyPressEvent(e);
}

TForm4::TForm4(Till& till, Prompt& prompt, QWidget* parent)
    : QDialog(parent), m_till(till), m_prompt(prompt), m_data(till)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("Rozpis položek"));

    // The model works on m_data and m_prompt, which are already initialized when the body runs.
    // This dialog is its parent.
    m_model = new BreakdownModel(m_data, m_prompt, this);
    m_grid = new BreakdownGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_model);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setTabKeyNavigation(true);
    m_grid->setShowGrid(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->horizontalHeader()->setVisible(true);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setVisible(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_grid->verticalHeader()->setFixedWidth(14);
    for (int c = 0; c < Breakdown::ColumnCount; ++c)
        m_grid->setColumnWidth(c, columnWidths[c]);
    const int headerHeight = m_grid->horizontalHeader()->sizeHint().height();
    // The 14 + 256 + 70 + 70 here repeats the row header width and columnWidths. The fixed size
    // must change together with them, or columns are clipped or space is left over.
    m_grid->setFixedSize(14 + 256 + 70 + 70 + 2 * m_grid->frameWidth(),
                         headerHeight + visibleRows * rowHeight + 2 * m_grid->frameWidth());

    // As a child of the viewport, the button shares the coordinate system of visualRect. It stays
    // hidden until placeLookupButton decides to show it.
    m_lookup = new QToolButton(m_grid->viewport());
    m_lookup->setObjectName(QStringLiteral("SpeedButton1"));
    m_lookup->setText(QStringLiteral("..."));
    m_lookup->setFixedSize(20, 20);
    // A click on the button does not take focus from the grid, so an open editor is still there
    // for lookup to commit.
    m_lookup->setFocusPolicy(Qt::NoFocus);
    m_lookup->hide();

    m_save = new QPushButton(QStringLiteral("uložit"), this);
    m_save->setObjectName(QStringLiteral("suiButton1"));
    m_cancel = new QPushButton(QStringLiteral("storno"), this);
    m_cancel->setObjectName(QStringLiteral("suiButton2"));
    // Enter in the grid must never save or cancel by itself.
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // SetFixedSize locks the dialog to the layout's size hint, which is built from the fixed grid
    // size and the button row.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_save, &QPushButton::clicked, this, &TForm4::ulozit);
    connect(m_cancel, &QPushButton::clicked, this, &TForm4::storno);
    connect(m_lookup, &QToolButton::clicked, this, &TForm4::lookup);
    connect(m_grid, &BreakdownGrid::deleteRequested, this, &TForm4::deleteCurrentLine);
    // Changes of the current cell drive both the posting of lines and the placement of the lookup
    // button.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm4::currentCellChanged);
    // Scrolling moves the current cell inside the viewport, so the button is placed again.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &TForm4::placeLookupButton);
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TForm4::placeLookupButton);
}

// Returns true when action finished. A VornixError is shown through Prompt and gives false. Any
// other exception passes through to the caller.
bool TForm4::guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const VornixError& e) {
        m_prompt.message(e.text());
    }
    return false;
}

int TForm4::exec()
{
    m_data.open(); // a failure ends the command in the caller, before the dialog shows
    // The reset happens only after open, so rowCount and readOnly describe the breakdown as just
    // opened. The edit triggers follow that read-only state.
    m_model->reload();
    m_grid->setEditTriggers(m_data.readOnly()
                                ? QAbstractItemView::NoEditTriggers
                                : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                      QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->scrollToTop();
    // Making the first item cell current fires currentChanged with an invalid previous index, so
    // no line is posted.
    if (m_data.count() > 0)
        m_grid->setCurrentIndex(m_model->index(0, Breakdown::Polozka));
    // This call is needed when there are no lines, because then no currentChanged arrives to place
    // or hide the button.
    placeLookupButton();
    m_grid->setFocus();
    return QDialog::exec();
}

void TForm4::currentCellChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A line is written when the cursor leaves it.
    if (previous.isValid() && previous.row() != current.row() && m_data.isOpen()) {
        // A failed post is only shown, and the cursor still moves. The row is refreshed either
        // way, so it displays what Breakdown now holds.
        guarded([&] { m_data.post(previous.row()); });
        m_model->rowChanged(previous.row());
    }
    // An invalid current index clears the row marker with -1.
    m_model->setCurrentRow(current.isValid() ? current.row() : -1);
    placeLookupButton();
}

void TForm4::placeLookupButton()
{
    const QModelIndex at = m_grid->currentIndex();
    // The button appears only on the item column of an open, editable breakdown. Any other state
    // hides it.
    if (!m_data.isOpen() || m_data.readOnly() || !at.isValid() || at.column() != Breakdown::Polozka) {
        m_lookup->hide();
        return;
    }
    const QRect cell = m_grid->visualRect(at);
    // The 20-pixel button sits on the cell's right edge. Example: a cell at x 0 with width 256
    // puts it at x 236, level with the cell's top.
    m_lookup->move(cell.x() + cell.width() - 20, cell.y());
    m_lookup->show();
    m_lookup->raise();
}

void TForm4::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    placeLookupButton();
}

// Any open edit is committed first, so take sees the line as typed. The search entries use the
// index into items as their id, so the chosen id maps straight back after a bounds check.
// Cancelling the search or an id out of range leaves the line unchanged.
void TForm4::lookup()
{
    const QModelIndex at = m_grid->currentIndex();
    if (!m_data.isOpen() || m_data.readOnly() || !at.isValid())
        return;
    m_grid->finishEditing(true);
    guarded([&] {
        const QVector<LookupItem> items = m_data.lookupItems();
        QVector<SearchEntry> entries;
        entries.reserve(items.size());
        for (int i = 0; i < items.size(); ++i)
            entries.push_back({i, items.at(i).hledam});
        SearchDialog dialog(m_prompt, this);
        dialog.setEntries(std::move(entries));
        if (dialog.exec() != QDialog::Accepted)
            return;
        const qint64 chosen = dialog.chosenId();
        if (chosen < 0 || chosen >= items.size())
            return;
        m_data.take(at.row(), items.at(static_cast<int>(chosen)));
        m_model->rowChanged(at.row());
    });
    m_grid->setFocus();
}

void TForm4::ulozit()
{
    m_grid->finishEditing(true);
    // A signed receipt's lines could not change, and its registered total must not be
    // recomputed from them (a drop-file receipt has only blank lines): it ends like "storno".
    const bool signedReceipt = m_data.readOnly();
    // Only a successful save reloads the model and ends the dialog. A failure leaves the dialog
    // open after its message.
    if (guarded([&] { m_data.save(); })) {
        m_model->reload();
        done(signedReceipt ? QDialog::Rejected : QDialog::Accepted);
    }
}

void TForm4::storno()
{
    // Typed text in an open editor is dropped before cancel.
    m_grid->finishEditing(false);
    const bool restored = guarded([&] { m_data.cancel(); });
    // The model is reloaded even when cancel failed, because cancel may already have changed the
    // lines. The dialog closes only after a successful cancel.
    m_model->reload();
    if (restored)
        done(QDialog::Rejected);
}

void TForm4::reject()
{
    // The title bar's close: the current line's edits are dropped, nothing is restored.
    m_grid->finishEditing(false);
    m_data.close();
    m_model->reload();
    QDialog::reject();
}

void TForm4::keyPressEvent(QKeyEvent* e)
{
    // Escape closes nothing here; only "uložit", "storno" and the title bar end the dialog.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TForm4::deleteCurrentLine()
{
    const QModelIndex at = m_grid->currentIndex();
    if (!m_data.isOpen() || m_data.readOnly() || !at.isValid())
        return;
    // An open editor is discarded before the question, so the prompt never commits half-typed
    // text.
    m_grid->finishEditing(false);
    if (m_prompt.question(QStringLiteral("Smazat záznam?"), QStringLiteral("smazat"),
                          QStringLiteral("storno")) != 1)
        return;
    // Row and column are copied before reload invalidates the model index.
    const int row = at.row();
    const int column = at.column();
    guarded([&] { m_data.deleteLine(row); });
    m_model->reload();
    if (m_data.count() > 0)
        m_grid->setCurrentIndex(m_model->index(std::min(row, m_data.count() - 1), column));
    placeLookupButton();
}
