/*
 * Checks the RecordNavigator button row: its layout and how it relays out, button names, pictures,
 * flat edges and which clicks count. The Shown fixture builds a window, places the navigator at
 * (2, 2) with the given size and visible buttons, shows it, and waits until it is exposed so that
 * the grabs and mouse events that follow work on a painted, mapped widget. All the button lists
 * use the RecordNavigator::Button enum.
 */
#include "RecordNavigator.h"
#include "SystemColors.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QtTest>

using namespace renkalo;
using B = RecordNavigator::Button;

namespace {

// The two sets shown on the patients' and the days' pages; allButtons holds all ten values in enum
// order, which is also the order visibleButtons() returns.
const QList<B> patientButtons{B::First, B::Prior, B::Next, B::Last, B::Insert, B::Delete, B::Edit, B::Post};
const QList<B> dayButtons{B::Prior, B::Next, B::Insert, B::Delete, B::Edit, B::Post, B::Refresh};
const QList<B> allButtons{B::First,  B::Prior, B::Next, B::Last,   B::Insert,
                          B::Delete, B::Edit,  B::Post, B::Cancel, B::Refresh};

// The navigator is a child of window, so the window's destruction deletes it.
struct Shown {
    QWidget window;
    RecordNavigator *navigator;
    explicit Shown(const QList<B> &buttons = patientButtons, QSize size = QSize(162, 18))
        : navigator(new RecordNavigator(&window))
    {
        window.resize(300, 60);
        navigator->setGeometry(QRect(QPoint(2, 2), size));
        navigator->setVisibleButtons(buttons);
        window.show();
        // A failed wait is reported through qVerify because a constructor cannot use the QVERIFY
        // macro, which returns from a void function.
        QTest::qVerify(QTest::qWaitForWindowExposed(&window), "exposed", "", __FILE__, __LINE__);
    }
};

// Returns true at the first pixel of that exact colour; an empty image gives false.
bool hasPixel(const QImage &image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                return true;
    return false;
}

// The button's picture without its edge.
QImage picture(QAbstractButton *button)
{
    // Cropping one pixel off each side drops the flat or bevelled edge, so only the glyph is
    // compared.
    return button->grab().toImage().copy(button->rect().adjusted(1, 1, -1, -1));
}

} // namespace

class TestRecordNavigator : public QObject {
    Q_OBJECT
private slots:
    // The visible buttons stand in the fixed order and fill the width exactly; the
    // pixels that do not divide evenly go one each to buttons spread along the row.
    void layout_data()
    {
        QTest::addColumn<QList<B>>("buttons");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("lefts");
        // 162 over 8 buttons is 20 with 2 left over; the widths come out 20, 20, 20, 21, 20, 20,
        // 20, 21, so the fourth and the last buttons take the spare pixels.
        QTest::newRow("patients, 162 px")
            << patientButtons << 162 << QList<int>{0, 20, 40, 60, 81, 101, 121, 141};
        // 165 over 7 is 23 with 4 left over; the widths are 23, 24, 23, 24, 23, 24, 24.
        QTest::newRow("days, 165 px") << dayButtons << 165 << QList<int>{0, 23, 47, 70, 94, 117, 141};
        // The buttons are laid out in enum order (Prior, Post, Refresh), not in the order passed,
        // each 20 wide.
        QTest::newRow("given out of order")
            << QList<B>{B::Refresh, B::Post, B::Prior} << 60 << QList<int>{0, 20, 40};
        QTest::newRow("all ten, 195 px")
            << allButtons << 195 << QList<int>{0, 19, 39, 58, 78, 97, 117, 136, 156, 175};
        // With 5 pixels for 7 buttons the widths are 0, 1, 1, 0, 1, 1, 1; a button may get no
        // width at all.
        QTest::newRow("narrower than the buttons") << dayButtons << 5 << QList<int>{0, 0, 1, 2, 2, 3, 4};
    }
    void layout()
    {
        QFETCH(QList<B>, buttons);
        QFETCH(int, width);
        QFETCH(QList<int>, lefts);
        Shown s(buttons, QSize(width, 18));
        QList<B> expected = buttons;
        // visibleButtons() is expected back sorted into enum order, whatever order
        // setVisibleButtons received.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(s.navigator->visibleButtons(), expected);
        for (int i = 0; i < expected.size(); ++i) {
            QAbstractButton *button = s.navigator->button(expected[i]);
            // The right edge of each button is the next one's left; the last one reaches the full
            // width.
            const int right = i + 1 < lefts.size() ? lefts[i + 1] : width;
            QVERIFY(button->isVisible());
            QCOMPARE(button->geometry(), QRect(lefts[i], 0, right - lefts[i], 18));
        }
        // Every button not listed must be hidden, not merely left without width.
        for (B b : allButtons)
            QCOMPARE(s.navigator->button(b)->isVisible(), expected.contains(b));
    }

    void relaysOutOnResizeAndOnNewButtons()
    {
        Shown s;
        // Resizing alone must relay out: 80 pixels over the 8 patient buttons gives 10 each, so
        // Post, the last, sits at 70.
        s.navigator->resize(80, 20);
        QCOMPARE(s.navigator->button(B::Post)->geometry(), QRect(70, 0, 10, 20));
        // A new button set relays out at once, and buttons dropped from it are hidden.
        s.navigator->setVisibleButtons({B::Insert, B::Delete});
        QCOMPARE(s.navigator->button(B::Insert)->geometry(), QRect(0, 0, 40, 20));
        QCOMPARE(s.navigator->button(B::Delete)->geometry(), QRect(40, 0, 40, 20));
        QVERIFY(!s.navigator->button(B::First)->isVisible());
    }

    void buttonsAreNamedAndCarryNoText()
    {
        RecordNavigator navigator;
        const QStringList names{"First",  "Prior", "Next", "Last",   "Insert",
                                "Delete", "Edit",  "Post", "Cancel", "Refresh"};
        // A navigator that has not been configured shows all ten buttons.
        QCOMPARE(navigator.visibleButtons(), allButtons);
        for (B b : allButtons) {
            QAbstractButton *button = navigator.button(b);
            // names is indexed by the enum value, so this relies on the values running 0 to 9 in
            // the order of that list.
            QCOMPARE(button->objectName(), names[b]);
            QVERIFY(button->text().isEmpty());
            QVERIFY(button->toolTip().isEmpty());
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        }
    }

    // Each button has a picture of its own, black while enabled and grey embossed
    // while disabled.
    void pictures()
    {
        // 200 pixels give each of the ten buttons 20, enough room for every picture.
        Shown s(allButtons, QSize(200, 18));
        QList<QImage> seen;
        for (B b : allButtons) {
            QAbstractButton *button = s.navigator->button(b);
            const QImage enabled = picture(button);
            QVERIFY2(hasPixel(enabled, SystemColors::clBtnText), qPrintable(button->objectName()));
            // Comparing with every earlier picture proves that no two buttons share a glyph.
            QVERIFY(!seen.contains(enabled));
            seen << enabled;

            // Each button is disabled, grabbed and enabled again, so the next one is checked with
            // all others enabled.
            s.navigator->setButtonEnabled(b, false);
            QVERIFY(!s.navigator->isButtonEnabled(b));
            const QImage disabled = picture(button);
            QVERIFY(!hasPixel(disabled, SystemColors::clBtnText));
            QVERIFY(hasPixel(disabled, SystemColors::clBtnShadow));
            s.navigator->setButtonEnabled(b, true);
            QVERIFY(s.navigator->isButtonEnabled(b));
        }
    }

    // Flat: no edge at rest, a raised one under the pointer, a sunken one while held.
    void flatButtonEdges()
    {
        Shown s;
        QAbstractButton *button = s.navigator->button(B::Next);
        // The pointer is moved onto another button first, and QTRY_VERIFY waits for the leave
        // event before the resting edge is sampled.
        QTest::mouseMove(s.navigator->button(B::Post), QPoint(3, 3));
        QTRY_VERIFY(!button->underMouse());
        const QRect r = button->rect();
        QImage image = button->grab().toImage();
        // At rest the corner pixels carry the face colour, so no edge is drawn.
        QCOMPARE(image.pixel(r.topLeft()), SystemColors::clBtnFace);
        QCOMPARE(image.pixel(r.bottomRight()), SystemColors::clBtnFace);

        QTest::mouseMove(button, QPoint(5, 5));
        QTRY_VERIFY(button->underMouse());
        image = button->grab().toImage();
        // A raised edge is light at the top left and dark at the bottom right; while the button is
        // held the two are swapped.
        QCOMPARE(image.pixel(r.topLeft()), SystemColors::clBtnHighlight);
        QCOMPARE(image.pixel(r.bottomRight()), SystemColors::clBtnShadow);

        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        image = button->grab().toImage();
        QCOMPARE(image.pixel(r.topLeft()), SystemColors::clBtnShadow);
        QCOMPARE(image.pixel(r.bottomRight()), SystemColors::clBtnHighlight);
        // Releasing here ends the press before the button is disabled.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));

        // A disabled button shows no edge under the pointer.
        s.navigator->setButtonEnabled(B::Next, false);
        image = button->grab().toImage();
        QCOMPARE(image.pixel(r.topLeft()), SystemColors::clBtnFace);
    }

    // Only the left button of the mouse clicks, only an enabled button, and keys do
    // nothing.
    void clicks()
    {
        Shown s;
        QSignalSpy spy(s.navigator, &RecordNavigator::clicked);
        // Clicks go to the buttons in order, so the spy's entries must match patientButtons one
        // for one.
        for (B b : patientButtons)
            QTest::mouseClick(s.navigator->button(b), Qt::LeftButton);
        QCOMPARE(spy.count(), patientButtons.size());
        for (int i = 0; i < spy.count(); ++i)
            QCOMPARE(spy.at(i).at(0).value<B>(), patientButtons[i]);
        spy.clear();

        QAbstractButton *insert = s.navigator->button(B::Insert);
        QTest::mouseClick(insert, Qt::RightButton);
        QTest::mouseClick(insert, Qt::MiddleButton);
        // Keys give no click, and with Qt::NoFocus a click does not give the button the focus
        // either.
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(insert, key);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!insert->hasFocus());

        // A disabled button ignores even a left click.
        s.navigator->setButtonEnabled(B::Insert, false);
        QTest::mouseClick(insert, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
    }
};

// QTEST_MAIN creates a QApplication, which widgets need to be shown.
QTEST_MAIN(TestRecordNavigator)
#include "tst_recordnavigator.moc"
