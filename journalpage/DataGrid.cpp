#include "DataGrid.h"

#include "DataSource.h"
#include "Dialogs.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "GridDelegate.h"
#include "IndicatorHeader.h"
#include "RegionalFormats.h"
#include "RowText.h"
#include "TableDataSet.h"
#include "TimeEdit.h"
#include "WrappingHeader.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QToolTip>

#include <limits>
#include <utility>

namespace renkalo {

namespace {

// Runs a data-set step as the event loop runs a handler; true when it went through.
template <typename F> bool attempt(F &&step)
{
    bool done = false;
    runGuarded([&] {
        step();
        done = true;
    });
    return done;
}

} // namespace

// ---- the named columns --------------------------------------------------------------

DataGridColumn::DataGridColumn(const GridColumn &definition, int index, QTableView *view)
    : QObject(view), m_index(index), m_caption(definition.caption), m_field(QLatin1String(definition.field)),
      m_view(view)
{
    setObjectName(QLatin1String(definition.name));
}

int DataGridColumn::width() const
{
    return m_view->columnWidth(m_index);
}

// ---- moves go through the data set --------------------------------------------------

// The one place the view's current cell changes: a user's move is first made on
// the data set, and the view follows only when the data set moved.
class GridSelection : public QItemSelectionModel {
public:
    GridSelection(QAbstractItemModel *model, DataGrid *grid) : QItemSelectionModel(model, grid), m_grid(grid) {}

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        if (m_grid->m_syncing) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        if (!index.isValid())
            return;
        // An open editor's text is written before the cell changes; a refused text
        // keeps the editor where it is.
        if (m_grid->m_editor && index != currentIndex() && !m_grid->commitEditor(DataGrid::Refusal::Report)) {
            m_grid->m_moveRefused = true;
            return;
        }
        DataSetModel *model = m_grid->m_model;
        const int target = model->dataRow(index.row());
        if (target != m_grid->dataSet()->currentRow() && !m_grid->requestMove(target)) {
            m_grid->m_moveRefused = true;
            return;
        }
        const QModelIndex now = model->index(model->viewRow(m_grid->dataSet()->currentRow()), index.column());
        if (now.isValid())
            QItemSelectionModel::setCurrentIndex(now, command);
    }

private:
    DataGrid *m_grid;
};

// ---- the grid ---------------------------------------------------------------------------

DataGrid::DataGrid(Kind kind, DataSource *source, const QList<GridColumn> &columns, QWidget *parent, Rows rows)
    : QTableView(parent), m_kind(kind), m_source(source)
{
    m_model = new DataSetModel(source->table(), columns, this);
    setModel(m_model);
    setSelectionModel(new GridSelection(m_model, this));
    setVerticalHeader(new IndicatorHeader(this));
    auto *header = new WrappingHeader(this, rows == Rows::Growing);
    setHorizontalHeader(header);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    const QFontMetrics fm(font());
    const int rowHeight = fm.height() + 4;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(IndicatorHeader::Width);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(rowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < columns.size(); ++c) {
        setColumnWidth(c, columns[c].width);
        new DataGridColumn(columns[c], c, this);
    }
    if (rows == Rows::Growing) {
        setWordWrap(true);
        verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->fitHeight();
    }
    if (kind == Kind::TableView) {
        horizontalHeader()->setSectionsClickable(true);
        horizontalHeader()->setSectionsMovable(true);
        // A header click turns the header's sort indicator (ascending first, then
        // round); the view follows it, the data set keeps its order.
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        horizontalHeader()->setSortIndicatorShown(true);
        connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
                [this](int section, Qt::SortOrder order) { m_model->sort(section, order); });
    } else {
        horizontalHeader()->setSectionsClickable(false);
        setTabKeyNavigation(false);
    }

    // Rows read again take their editors away, and whatever was typed in them. An
    // editor with nothing typed yet (other programs' rows coming in, also while
    // the user is in another window) opens again on its cell, as long as its row
    // stays current. An editor the focus left within the window is closed by then.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_reopen = {};
        if (m_editor && !hasTypedText())
            m_reopen = {dataSet()->currentKey(), m_editIndex.column()};
        m_editor = nullptr;
    });
    connect(m_model, &DataSetModel::currentRowChanged, this, &DataGrid::syncCurrent);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::syncCurrent);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const auto [key, column] = std::exchange(m_reopen, {});
        if (column < 0)
            return;
        setFocus(Qt::OtherFocusReason);
        const QModelIndex cell = m_model->index(currentIndex().row(), column);
        if (!cell.isValid() || dataSet()->currentKey() != key)
            return;
        m_syncing = true;
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        m_syncing = false;
        openEditor(cell);
    });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &DataGrid::syncCurrent);
    connect(m_model, &DataSetModel::stateChanged, this, [this] { verticalHeader()->viewport()->update(); });
    connect(dataSet(), &TableDataSet::updateRecordRequested, this, &DataGrid::writeEdits);
    syncCurrent();
}

TableDataSet *DataGrid::dataSet() const
{
    return m_model->dataSet();
}

DataGrid::Mark DataGrid::indicatorMark(int viewRow) const
{
    const TableDataSet *table = dataSet();
    if (!table->active() || m_model->dataRow(viewRow) != table->currentRow() || viewRow < 0)
        return Mark::None;
    switch (table->state()) {
    case DataSetState::Edit: return Mark::Edit;
    case DataSetState::Insert: return Mark::Insert;
    default: return Mark::Browse;
    }
}

QString DataGrid::volumeRefusal(const QString &text)
{
    return QStringLiteral("«%1» — не целое число. Объём мочи вводится целым числом миллилитров.").arg(text);
}

bool DataGrid::requestMove(int dataRow)
{
    TableDataSet *table = dataSet();
    const int from = table->currentRow();
    return attempt([&] {
        // A neighbouring row in the data set's own order moves as Prior and Next do.
        if (m_model->sortColumn() < 0 && dataRow == from + 1)
            table->next();
        else if (m_model->sortColumn() < 0 && dataRow == from - 1)
            table->prior();
        else
            table->moveTo(dataRow);
    });
}

void DataGrid::syncCurrent()
{
    const TableDataSet *table = dataSet();
    const int row = table->active() ? m_model->viewRow(table->currentRow()) : -1;
    m_syncing = true;
    if (row < 0) {
        selectionModel()->clear();
    } else {
        const int column = currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
        const QModelIndex index = m_model->index(row, std::max(column, 0));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    m_syncing = false;
    verticalHeader()->viewport()->update();
}

bool DataGrid::modifiable() const
{
    return dataSet()->canModify();
}

// ---- editing -----------------------------------------------------------------------------

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!index.isValid() || !dataSet()->active())
        return false;
    // Tab is no typing: an editor opened by it would be handed the Tab, which
    // closes it and comes back here, without end.
    if (trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
    }
    if (m_editor)
        return QTableView::edit(index, trigger, event);
    // Only the current row's cells open, and only where rows may be changed. A
    // journal open for reading only says so in the window's title, once: its
    // cells are browsed without a word.
    if (index.row() != currentIndex().row())
        return false;
    if (!dataSet()->editing() && !modifiable())
        return false;
    return QTableView::edit(index, trigger, event);
}

bool DataGrid::event(QEvent *event)
{
    // The patient grid keeps Tab for its cells rather than passing the focus on.
    if (m_kind == Kind::Patients && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTableView::event(event);
}

void DataGrid::keyboardSearch(const QString &)
{
    // Typing edits; it never jumps to another row.
}

bool DataGrid::hasTypedText() const
{
    return m_editor && GridDelegate::editorChanged(m_editor);
}

void DataGrid::openEditor(const QModelIndex &index)
{
    // Not through QAbstractItemView::edit(index), which logs "editing failed"
    // wherever no editor may open: a row that cannot be changed is no failure.
    edit(index, AllEditTriggers, nullptr);
}

void DataGrid::editorCreated(QWidget *editor, const QModelIndex &index)
{
    m_editor = editor;
    m_editIndex = index;
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void DataGrid::commitData(QWidget *)
{
    // The text reaches the row through commitEditor only.
}

void DataGrid::editorModified()
{
    // The first change of the text puts the row into editing, as a bound control
    // does; a refused step takes the editor away again.
    if (!m_editor || dataSet()->editing())
        return;
    if (!attempt([&] { m_source->edit(); }))
        closeCellEditor();
}

void DataGrid::closeCellEditor()
{
    if (QWidget *editor = m_editor) {
        m_editor = nullptr;
        const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus();
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (hadFocus)
            setFocus();
    }
}

bool DataGrid::commitEditor(Refusal how)
{
    QWidget *editor = m_editor;
    if (!editor || !m_editIndex.isValid())
        return true;
    if (!GridDelegate::editorChanged(editor))
        return true;
    TableDataSet *table = dataSet();
    const int column = m_editIndex.column();
    const GridColumn &definition = m_model->column(column);
    const QString text = GridDelegate::editorText(editor);
    QVariant value;
    QString problem;
    switch (definition.format) {
    case CellFormat::Text:
        value = text;
        break;
    case CellFormat::Volume: {
        const QString t = text.trimmed();
        static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
        // A whole number goes to the record rules, which say when it is beyond the
        // column's range.
        if (!t.isEmpty()) {
            if (whole.match(t).hasMatch())
                value = t;
            else
                problem = volumeRefusal(t);
        }
        break;
    }
    case CellFormat::Date:
        if (!text.trimmed().isEmpty()) {
            if (const auto day = RegionalFormats::readDate(text))
                value = *day;
            else
                problem = QStringLiteral("Invalid Date");
        }
        break;
    case CellFormat::Time:
        value = RegionalFormats::dayNumber(QDate(1899, 12, 30), qobject_cast<TimeEdit *>(editor)->typedTime());
        break;
    }
    const auto refuse = [&](const QString &message) {
        if (how == Refusal::Report)
            reportError(message);
        else if (how == Refusal::HandToSave)
            table->refuseUpdate(message);
        return false;
    };
    if (!problem.isEmpty())
        return refuse(problem);
    if (!table->editing() && !attempt([&] { m_source->edit(); }))
        return false;
    QString error;
    if (!table->trySetValue(m_model->fieldOf(column), value, &error))
        return refuse(error);
    GridDelegate::setUnchanged(editor, text);
    return true;
}

void DataGrid::writeEdits()
{
    if (m_editor && commitEditor(Refusal::HandToSave))
        closeCellEditor();
}

void DataGrid::editorKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (commitEditor(Refusal::Report))
            closeCellEditor();
        return;
    case Qt::Key_Escape: {
        const bool typed = GridDelegate::editorChanged(m_editor);
        closeCellEditor();
        // In the patient grid, Esc with nothing typed abandons the row.
        if (m_kind == Kind::Patients && !typed)
            attempt([&] { dataSet()->cancel(); });
        return;
    }
    case Qt::Key_Delete:
        deleteRow();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // In the table views Tab writes the text as Enter does and goes on to the
        // next cell, Shift+Tab to the previous one.
        if (m_kind == Kind::TableView && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (commitEditor(Refusal::Report)) {
                closeCellEditor();
                tabToCell(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
            }
            return;
        }
        [[fallthrough]];
    default:
        // Tab and the row keys write the text first, then act as in the grid.
        if (commitEditor(Refusal::Report)) {
            closeCellEditor();
            QKeyEvent again(event->type(), event->key(), event->modifiers(), event->text());
            keyPressEvent(&again);
        }
        return;
    }
}

void DataGrid::tabToCell(bool back)
{
    const QModelIndex from = currentIndex();
    if (!from.isValid())
        return;
    // Columns in the order they stand (they may have been dragged); past the
    // row's last cell the next row's first, before its first the previous row's
    // last. Changing rows settles the row, as any move does.
    QHeaderView *columns = horizontalHeader();
    const int lastVisual = columns->count() - 1;
    int visual = columns->visualIndex(from.column()) + (back ? -1 : 1);
    int row = from.row();
    if (visual > lastVisual) {
        visual = 0;
        ++row;
    } else if (visual < 0) {
        visual = lastVisual;
        --row;
    }
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex to = m_model->index(row, columns->logicalIndex(visual));
    m_moveRefused = false;
    selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect);
    syncCurrent();
    // The next cell opens, as a click on it would.
    if (!m_moveRefused && currentIndex() == to)
        openEditor(to);
}

void DataGrid::indicatorPressed(int viewRow)
{
    if (viewRow < 0 || !dataSet()->active())
        return;
    setFocus(Qt::MouseFocusReason);
    const int column = currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
    // Through the selection, as a click on a cell: an open editor's text is
    // written and the row settled first.
    selectionModel()->setCurrentIndex(m_model->index(viewRow, std::max(column, 0)),
                                      QItemSelectionModel::ClearAndSelect);
    syncCurrent();
}

bool DataGrid::pageCutShort(bool up) const
{
    // Where the view looks for the row a page away: nothing there means the page
    // ends early at the first or last row.
    const QRect cell = visualRect(currentIndex());
    const int y = up ? cell.top() - viewport()->height() : cell.bottom() + viewport()->height();
    return rowAt(y) < 0;
}

bool DataGrid::viewportEvent(QEvent *event)
{
    // A cell too narrow for its text (a date, a time in a 48-pixel column) shows
    // the whole text as a tool tip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? m_model->data(index).toString() : QString();
        if (!text.isEmpty() && !(m_editor && index == m_editIndex)) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = visualRect(index);
            const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
            if (needed > option.rect.width()) {
                QToolTip::showText(help->globalPos(), text, viewport(), option.rect);
                return true;
            }
        }
    }
    return QTableView::viewportEvent(event);
}

void DataGrid::editorFocusLost()
{
    // Focus going to the editor's own popup or back into the grid keeps it open.
    QWidget *focus = QApplication::focusWidget();
    if (!m_editor || !focus || isAncestorOf(focus) || focus->window() != window())
        return;
    if (m_editor->isAncestorOf(focus))
        return;
    // Focus left the grid: the text is written if it can be; otherwise the editor
    // keeps it until the row is next saved, and nothing typed is lost.
    if (commitEditor(Refusal::Keep))
        closeCellEditor();
}

// ---- keys and mouse -----------------------------------------------------------------------

void DataGrid::deleteRow()
{
    TableDataSet *table = dataSet();
    if (!table->active() || table->isEmpty())
        return;
    if (table->state() != DataSetState::Insert && !modifiable())
        return;
    DialogRequest question =
        Dialogs::confirmationDialog(QStringLiteral("Delete record?"), {DialogButton::Ok, DialogButton::Cancel},
                                    DialogButton::Ok, DialogButton::Cancel);
    // The table views ask in the window system's own box.
    if (m_kind == Kind::TableView)
        question.kind = DialogKind::MessageBox;
    question.detail = RowText::describe(*table, table->currentRow());
    if (Dialogs::ask(question) != DialogButton::Ok)
        return;
    // The editor stays until the row is really gone: a refused delete keeps the
    // typed text.
    attempt([&] { table->remove(); });
}

void DataGrid::dropUnchangedNewRow()
{
    TableDataSet *table = dataSet();
    if (table->state() == DataSetState::Insert && !table->modified() && !GridDelegate::editorChanged(m_editor)) {
        closeCellEditor();
        attempt([&] { table->cancel(); });
    }
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Tab stays inside the grid; Ctrl+Tab and Ctrl+Shift+Tab take the focus on to
    // the next or the previous control, as Qt's widgets that use Tab themselves do.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier)) {
        event->accept();
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    TableDataSet *table = dataSet();
    if (!table->active()) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    const bool newRowUnchanged = table->state() == DataSetState::Insert && !table->modified();
    const bool atLast = table->currentRow() == table->recordCount() - 1;
    event->accept();
    switch (event->key()) {
    case Qt::Key_Delete:
        if (ctrl || (m_kind == Kind::TableView && plain))
            deleteRow();
        return;
    case Qt::Key_Insert:
        if (plain && modifiable())
            attempt([&] { table->insert(); });
        return;
    case Qt::Key_Escape:
        attempt([&] { table->cancel(); });
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid())
            openEditor(currentIndex());
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool down = event->key() == Qt::Key_Down;
        if (m_kind == Kind::Patients) {
            if (newRowUnchanged && (down ? !atLast : atLast)) {
                attempt([&] { table->cancel(); });
                return;
            }
            if (newRowUnchanged && down && atLast)
                return;
            attempt([&] {
                down ? table->next() : table->prior();
                if (down && table->eof() && modifiable())
                    table->append();
            });
            return;
        }
        if (m_model->sortColumn() >= 0) {
            const QModelIndex to = moveCursor(down ? MoveDown : MoveUp, event->modifiers());
            if (to.isValid())
                selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect);
            return;
        }
        attempt([&] { down ? table->next() : table->prior(); });
        return;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (m_kind == Kind::Patients) {
            // One column: Tab moves on to the next row's cell as Down does (and so
            // appends at the end), Shift+Tab back as Up does.
            const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
            QKeyEvent row(QEvent::KeyPress, back ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
            keyPressEvent(&row);
            return;
        }
        event->ignore();
        QTableView::keyPressEvent(event);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (m_kind == Kind::Patients && ctrl) {
            attempt([&] { event->key() == Qt::Key_Home ? table->first() : table->last(); });
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const bool up = event->key() == Qt::Key_PageUp;
        const QModelIndex to = moveCursor(up ? MovePageUp : MovePageDown, event->modifiers());
        if (!to.isValid())
            return;
        // In the data set's own order a page is a move by rows, which keeps the
        // beginning and end flags true to the navigator: a page that the first or
        // last row cuts short asks for a row beyond it, as Prior at the first row
        // and Next at the last do, and so leaves the data set at its beginning or
        // end.
        if (m_model->sortColumn() < 0) {
            int by = to.row() - currentIndex().row();
            if (by == 0 || pageCutShort(up))
                by += up ? -1 : 1;
            attempt([&] { table->moveBy(by); });
        } else {
            selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect);
        }
        return;
    }
    default:
        break;
    }
    // Typing into an empty grid starts its first row, as Edit does there.
    if (!currentIndex().isValid() && !event->text().isEmpty() && event->text().at(0).isPrint() && modifiable() &&
        !attempt([&] { table->edit(); }))
        return;
    QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    m_pressOnCell = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        if (event->button() == Qt::LeftButton)
            setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    m_moveRefused = false;
    QTableView::mousePressEvent(event);
    // The press may have dropped a new row above the clicked one: what counts is
    // whether the data set went where the user clicked, wherever that row now is.
    m_pressOnCell = !m_moveRefused && currentIndex().isValid();
    // A refused move leaves the highlight on the data set's row.
    syncCurrent();
    // In the table views a click on a cell opens its editor at once.
    if (m_pressOnCell && m_kind == Kind::TableView && !m_editor)
        openEditor(currentIndex());
}

void DataGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging over the rows moves nothing: a move is a click's.
    event->accept();
}

void DataGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pressed = m_pressOnCell;
    m_pressOnCell = false;
    QTableView::mouseReleaseEvent(event);
    // Released over the cells: the rows may have moved under the pointer since the
    // press (a new row dropped), but the press made the clicked row current.
    if (event->button() == Qt::LeftButton && pressed && viewport()->rect().contains(event->position().toPoint()))
        emit cellClicked();
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void DataGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    // The patient grid drops an unchanged new row when the user moves to another
    // control of the window; not when a box or a popup takes the focus.
    if (m_kind != Kind::Patients || event->reason() == Qt::ActiveWindowFocusReason ||
        event->reason() == Qt::PopupFocusReason)
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == window() && focus != this && !isAncestorOf(focus))
        dropUnchangedNewRow();
}

} // namespace renkalo
