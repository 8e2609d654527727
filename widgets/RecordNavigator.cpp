/*
 * Makes one NavigatorButton per Button enumerator and re-emits each button's clicked signal as
 * clicked(Button). Each button paints its picture from a grid of characters. m_buttons and
 * m_visible are indexed by the enumerator's value. visibleButtons reads m_visible in enum order,
 * and layOut splits the width among those buttons through buttonLeft. setListName sets the
 * accessible names of the buttons and of the navigator itself.
 */
#include "RecordNavigator.h"

#include "SystemColors.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QPainter>

#include <string_view>
#include <vector>

namespace renkalo {

namespace {

// The pictures, one character a pixel ('x' is ink). Next and Last are First and
// Prior mirrored.
using Picture = std::vector<std::string_view>;

// clang-format off
const Picture firstPicture{
    "xx.....x",
    "xx....xx",
    "xx...xxx",
    "xx..xxxx",
    "xx.xxxxx",
    "xx..xxxx",
    "xx...xxx",
    "xx....xx",
    "xx.....x",
};
const Picture priorPicture{
    "....x",
    "...xx",
    "..xxx",
    ".xxxx",
    "xxxxx",
    ".xxxx",
    "..xxx",
    "...xx",
    "....x",
};
const Picture insertPicture{
    "...xx...",
    "...xx...",
    "...xx...",
    "xxxxxxxx",
    "xxxxxxxx",
    "...xx...",
    "...xx...",
    "...xx...",
};
const Picture deletePicture{
    "xxxxxxxx",
    "xxxxxxxx",
};
const Picture editPicture{
    "....x....",
    "...xxx...",
    "..xxxxx..",
    ".xxxxxxx.",
    "xxxxxxxxx",
};
const Picture postPicture{
    "........x",
    ".......xx",
    "x.....xxx",
    "xx...xxx.",
    "xxx.xxx..",
    ".xxxxx...",
    "..xxx....",
    "...x.....",
};
const Picture cancelPicture{
    "xx....xx",
    "xxx..xxx",
    ".xxxxxx.",
    "..xxxx..",
    "..xxxx..",
    ".xxxxxx.",
    "xxx..xxx",
    "xx....xx",
};
const Picture refreshPicture{
    "...xxxx.x.",
    ".xxxxxxxx.",
    ".xx...xxx.",
    "xx...xxxx.",
    "xx........",
    "xx......xx",
    "xx......xx",
    ".xx....xx.",
    ".xxxxxxxx.",
    "...xxxx...",
};
// clang-format on

struct Glyph {
    // Points at one of the static grids above and owns nothing.
    const Picture *picture;
    // Flips each row within that row's own width.
    bool mirrored;
};

// Next and Last reuse the Prior and First grids. The final return only covers a value outside the
// enumeration.
Glyph glyphOf(RecordNavigator::Button button)
{
    switch (button) {
    case RecordNavigator::First:
        return {&firstPicture, false};
    case RecordNavigator::Prior:
        return {&priorPicture, false};
    case RecordNavigator::Next:
        return {&priorPicture, true};
    case RecordNavigator::Last:
        return {&firstPicture, true};
    case RecordNavigator::Insert:
        return {&insertPicture, false};
    case RecordNavigator::Delete:
        return {&deletePicture, false};
    case RecordNavigator::Edit:
        return {&editPicture, false};
    case RecordNavigator::Post:
        return {&postPicture, false};
    case RecordNavigator::Cancel:
        return {&cancelPicture, false};
    case RecordNavigator::Refresh:
        return {&refreshPicture, false};
    }
    return {&firstPicture, false};
}

// Fills one 1×1 rectangle per 'x' cell. Mirroring maps column x to width - 1 - x, so in an 8-wide
// row column 0 lands at 7.
void drawGlyph(QPainter &painter, const Glyph &glyph, QPoint origin, const QColor &color)
{
    const Picture &rows = *glyph.picture;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        const std::string_view row = rows[static_cast<std::size_t>(y)];
        const int width = static_cast<int>(row.size());
        for (int x = 0; x < width; ++x) {
            if (row[static_cast<std::size_t>(x)] == 'x')
                painter.fillRect(origin.x() + (glyph.mirrored ? width - 1 - x : x), origin.y() + y, 1, 1,
                                 color);
        }
    }
}

// A flat speed button: no edge at rest, a raised edge under the pointer, a sunken
// one while held, the picture embossed in grey when disabled.
class NavigatorButton : public QAbstractButton {
public:
    // The object name is the Q_ENUM key, for example "Next". WA_Hover makes the button repaint as
    // the pointer enters and leaves, so the raised edge follows underMouse().
    NavigatorButton(RecordNavigator::Button kind, QWidget *parent)
        : QAbstractButton(parent), m_glyph(glyphOf(kind))
    {
        setObjectName(QLatin1String(QMetaEnum::fromType<RecordNavigator::Button>().valueToKey(kind)));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Ignored keys go on to the parent; the button takes no focus of its own.
    void keyPressEvent(QKeyEvent *event) override { event->ignore(); }
    void keyReleaseEvent(QKeyEvent *event) override { event->ignore(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect face = rect();
        painter.fillRect(face, QColor::fromRgb(SystemColors::clBtnFace));
        const QColor light = QColor::fromRgb(SystemColors::clBtnHighlight);
        const QColor dark = QColor::fromRgb(SystemColors::clBtnShadow);
        const bool held = isDown();
        // There is no edge at rest. Holding the button swaps the light and dark colours, so the
        // raised edge becomes a sunken one.
        if (isEnabled() && (held || underMouse())) {
            const QColor &topLeft = held ? dark : light;
            const QColor &bottomRight = held ? light : dark;
            painter.fillRect(QRect(face.left(), face.top(), face.width(), 1), topLeft);
            painter.fillRect(QRect(face.left(), face.top(), 1, face.height()), topLeft);
            painter.fillRect(QRect(face.left(), face.bottom(), face.width(), 1), bottomRight);
            // The right edge starts one pixel lower, so the top-right pixel keeps the top colour.
            painter.fillRect(QRect(face.right(), face.top() + 1, 1, face.height() - 1), bottomRight);
        }

        const Picture &rows = *m_glyph.picture;
        // The width comes from the first row; in each picture shown here all rows have the same
        // length.
        const int glyphWidth = static_cast<int>(rows.front().size());
        const int glyphHeight = static_cast<int>(rows.size());
        // Centres the picture: the 8×9 First picture on a 20×18 button gets its origin at (6, 4).
        QPoint origin((width() - glyphWidth) / 2, (height() - glyphHeight) / 2);
        if (held)
            origin += QPoint(1, 1);
        if (isEnabled()) {
            drawGlyph(painter, m_glyph, origin, QColor::fromRgb(SystemColors::clBtnText));
        } else {
            // The light copy, one pixel down and right, lies under the dark copy drawn after it,
            // which gives the embossed look. Swapping the two calls would bury the dark picture.
            drawGlyph(painter, m_glyph, origin + QPoint(1, 1), light);
            drawGlyph(painter, m_glyph, origin, dark);
        }
    }

private:
    Glyph m_glyph;
};

} // namespace

// Every button starts visible. setListName with an empty name gives each button its action alone
// as its name.
RecordNavigator::RecordNavigator(QWidget *parent) : QWidget(parent)
{
    for (int b = 0; b < ButtonCount; ++b) {
        const auto kind = static_cast<Button>(b);
        auto *navigatorButton = new NavigatorButton(kind, this);
        m_buttons[static_cast<std::size_t>(b)] = navigatorButton;
        m_visible[static_cast<std::size_t>(b)] = true;
        // kind is captured by value, so each button reports its own enumerator.
        connect(navigatorButton, &QAbstractButton::clicked, this, [this, kind] { emit clicked(kind); });
    }
    setListName(QString());
    layOut();
}

QString RecordNavigator::actionName(Button which)
{
    switch (which) {
    case First:
        return QStringLiteral("Первая запись");
    case Prior:
        return QStringLiteral("Предыдущая запись");
    case Next:
        return QStringLiteral("Следующая запись");
    case Last:
        return QStringLiteral("Последняя запись");
    case Insert:
        return QStringLiteral("Добавить запись");
    case Delete:
        return QStringLiteral("Удалить запись");
    case Edit:
        return QStringLiteral("Изменить запись");
    case Post:
        return QStringLiteral("Сохранить запись");
    case Cancel:
        return QStringLiteral("Отменить изменения");
    case Refresh:
        return QStringLiteral("Обновить");
    }
    return {};
}

void RecordNavigator::setListName(const QString &list)
{
    for (int b = 0; b < ButtonCount; ++b) {
        const QString action = actionName(static_cast<Button>(b));
        button(static_cast<Button>(b))
            ->setAccessibleName(list.isEmpty() ? action : QStringLiteral("%1 (%2)").arg(action, list));
    }
    // The navigator's own name also carries the list, telling several navigators apart.
    setAccessibleName(list.isEmpty() ? QStringLiteral("Навигатор")
                                     : QStringLiteral("Навигатор (%1)").arg(list));
}

// The order of the list and any duplicates in it make no difference; a button that is not listed
// is hidden.
void RecordNavigator::setVisibleButtons(const QList<Button> &buttons)
{
    for (int b = 0; b < ButtonCount; ++b) {
        const bool visible = buttons.contains(static_cast<Button>(b));
        m_visible[static_cast<std::size_t>(b)] = visible;
        m_buttons[static_cast<std::size_t>(b)]->setVisible(visible);
    }
    layOut();
}

QList<RecordNavigator::Button> RecordNavigator::visibleButtons() const
{
    QList<Button> result;
    for (int b = 0; b < ButtonCount; ++b) {
        if (m_visible[static_cast<std::size_t>(b)])
            result.append(static_cast<Button>(b));
    }
    return result;
}

void RecordNavigator::setButtonEnabled(Button which, bool enabled)
{
    button(which)->setEnabled(enabled);
}

bool RecordNavigator::isButtonEnabled(Button which) const
{
    return button(which)->isEnabled();
}

QAbstractButton *RecordNavigator::button(Button which) const
{
    return m_buttons[static_cast<std::size_t>(which)];
}

int RecordNavigator::buttonLeft(int index, int count, int width)
{
    // qint64 keeps index * width from overflowing. A count of zero gives 0. For width 100 and
    // count 3 the left edges are 0, 33, 66 and 100, so the widths are 33, 33 and 34.
    return count > 0 ? static_cast<int>(qint64(index) * width / count) : 0;
}

QSize RecordNavigator::sizeHint() const
{
    // 20 pixels per visible button and 18 high: all ten give 200×18.
    return QSize(20 * static_cast<int>(visibleButtons().size()), 18);
}

void RecordNavigator::resizeEvent(QResizeEvent *)
{
    layOut();
}

void RecordNavigator::layOut()
{
    const QList<Button> shown = visibleButtons();
    const int count = static_cast<int>(shown.size());
    for (int i = 0; i < count; ++i) {
        const int left = buttonLeft(i, count, width());
        // Each width is the next left edge minus this one, so the buttons abut and the last one
        // ends at width().
        button(shown[i])->setGeometry(left, 0, buttonLeft(i + 1, count, width()) - left, height());
    }
}

} // namespace renkalo
