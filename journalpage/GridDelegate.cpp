/*
 * Cell editors for a data grid, chosen by the column's format: a line edit for texts and volumes,
 * a date editor, or a time editor. Dynamic properties on each editor record its loaded text,
 * whether it is being loaded, whether the user changed it, and whether it has been placed; the
 * static helpers read these properties to tell the grid whether there is something to write. The
 * delegate never writes to the model. It filters the editors' keys and focus and passes navigation
 * keys and focus loss to the grid, and it reports user edits through the grid's editorModified.
 */
#include "GridDelegate.h"

#include "DataGrid.h"
#include "DateEdit.h"
#include "RegionalFormats.h"
#include "TableDataSet.h"
#include "TimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace renkalo {

namespace {

// The editor's text right after loading, which editorChanged compares against.
constexpr const char *InitialText = "renkaloInitialText";
// True while setEditorData fills the editor, so that the time editor's timeChanged signal during
// loading is not taken as the user's change.
constexpr const char *Loading = "renkaloLoading";
// Set when the user changed an editor's value, even back to what it showed (a
// time editor shows an empty time as 00:00:00).
constexpr const char *Touched = "renkaloTouched";
// Marks an editor already positioned, so that editorPlaced is emitted only once per editor.
constexpr const char *Placed = "renkaloPlaced";

} // namespace

GridDelegate::GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QString GridDelegate::editorText(const QWidget *editor)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    if (const auto *date = qobject_cast<const DateEdit *>(editor))
        return date->text();
    if (const auto *time = qobject_cast<const TimeEdit *>(editor))
        return time->typedTime().toString(QStringLiteral("HH:mm:ss"));
    // Any other widget gives an empty text.
    return {};
}

bool GridDelegate::editorChanged(const QWidget *editor)
{
    // A null editor counts as unchanged. Otherwise the editor is changed when the Touched flag is
    // set or its current text differs from the stored initial text.
    return editor && (editor->property(Touched).toBool() ||
                      editorText(editor) != editor->property(InitialText).toString());
}

void GridDelegate::setUnchanged(QWidget *editor, const QString &text)
{
    editor->setProperty(InitialText, text);
    editor->setProperty(Touched, false);
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                    const QModelIndex &index) const
{
    const GridColumn &column = m_grid->m_model->column(index.column());
    QWidget *editor = nullptr;
    switch (column.format) {
    case CellFormat::Text:
    case CellFormat::Volume: {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        const TableDataSet *table = m_grid->dataSet();
        const int field = m_grid->m_model->fieldOf(index.column());
        // A length limit applies only to Text columns whose data set column gives a positive
        // maxLength.
        if (column.format == CellFormat::Text && table->definition().columns[field].maxLength > 0)
            line->setMaxLength(table->definition().columns[field].maxLength);
        line->setAlignment(column.cellAlign | Qt::AlignVCenter);
        // textEdited fires only for the user's typing, not for setText, so loading does not count
        // as a change.
        connect(line, &QLineEdit::textEdited, m_grid, [grid = m_grid] { grid->editorModified(); });
        editor = line;
        break;
    }
    case CellFormat::Date: {
        auto *date = new DateEdit(parent);
        date->setDateFormat(RegionalFormats::shortDate());
        // The typing happens in its line edit: its keys and focus count as the
        // editor's.
        date->lineEdit()->installEventFilter(const_cast<GridDelegate *>(this));
        connect(date, &DateEdit::textEdited, m_grid, [grid = m_grid] { grid->editorModified(); });
        editor = date;
        break;
    }
    case CellFormat::Time: {
        auto *time = new TimeEdit(parent);
        time->setFrame(false);
        connect(time, &QTimeEdit::timeChanged, m_grid, [grid = m_grid, time] {
            // Set while setEditorData is loading the editor.
            if (time->property(Loading).toBool())
                return;
            time->setProperty(Touched, true);
            grid->editorModified();
        });
        editor = time;
        break;
    }
    }
    // Fills the background so that the cell's own text does not show through the editor.
    editor->setAutoFillBackground(true);
    m_grid->editorCreated(editor, index);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const GridColumn &column = m_grid->m_model->column(index.column());
    const QVariant value = index.data(Qt::EditRole);
    editor->setProperty(Loading, true);
    if (auto *time = qobject_cast<TimeEdit *>(editor))
        time->setTime(value.isValid() ? RegionalFormats::timeOf(value.toDouble()) : QTime(0, 0));
    else if (auto *date = qobject_cast<DateEdit *>(editor)) {
        date->setText(DataSetModel::displayText(value, column.format));
        date->setCalendarDate(value.isValid() ? RegionalFormats::dateOf(value.toDouble()) : QDate());
    } else if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(DataSetModel::displayText(value, column.format));
    editor->setProperty(Loading, false);
    // Recorded after loading, so it holds exactly what the editor shows, for example the formatted
    // date text.
    editor->setProperty(InitialText, editorText(editor));
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    const bool placed = editor->property(Placed).toBool();
    // Repositioning happens on every call.
    editor->setGeometry(option.rect);
    if (!placed) {
        editor->setProperty(Placed, true);
        emit m_grid->editorPlaced(editor);
    }
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // A key or focus event from a child of the open editor, such as the date editor's line edit,
    // is handled as the editor's own.
    if (editor && editor != m_grid->m_editor && editor->parentWidget() == m_grid->m_editor)
        editor = editor->parentWidget();
    // Objects other than the grid's current editor are left alone.
    if (!editor || editor != m_grid->m_editor)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool isTime = qobject_cast<TimeEdit *>(editor) != nullptr;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // These keys are consumed and handled by the grid, for example to commit, cancel or
            // move on.
            m_grid->editorKey(key);
            return true;
        case Qt::Key_Delete:
            // Only Ctrl+Delete goes to the grid; a plain Delete edits the text.
            if (ctrl) {
                m_grid->editorKey(key);
                return true;
            }
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The time editor steps its value; the others leave the row.
            if (isTime || (key->modifiers() & Qt::AltModifier))
                return false;
            m_grid->editorKey(key);
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        // The loss of focus is reported to the grid but not consumed, so the editor still
        // processes it.
        m_grid->editorFocusLost();
        return false;
    }
    return false;
}

} // namespace renkalo
