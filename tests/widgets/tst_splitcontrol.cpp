#include "SplitControl.h"
#include "SystemColors.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace renkalo;

namespace {

// The journal page's frame: the control at (1, 1), 676 x 331, each pane filled by
// one white widget that follows its client area. The window is wider than the
// control so that a drag may go beyond its right edge.
struct Page {
    QWidget window;
    SplitControl *split;
    QWidget *leftContent;
    QWidget *rightContent;

    Page() : split(new SplitControl(&window))
    {
        window.resize(1000, 400);
        split->setGeometry(1, 1, 676, 331);
        leftContent = fill(split->leftPane());
        rightContent = fill(split->rightPane());
        window.show();
        QTest::qVerify(QTest::qWaitForWindowExposed(&window), "exposed", "", __FILE__, __LINE__);
    }

    static QWidget *fill(QWidget *pane)
    {
        auto *layout = new QVBoxLayout(pane);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *content = new QWidget(pane);
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, Qt::white);
        content->setPalette(palette);
        layout->addWidget(content);
        return content;
    }

    // The mouse as the window system delivers it, in the control's coordinates.
    QPoint at(int x, int y = 100) const { return split->mapTo(&window, QPoint(x, y)); }
    void press(int x) { QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, at(x)); }
    void move(int x) { QTest::mouseMove(window.windowHandle(), at(x)); }
    void release(int x) { QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, at(x)); }

    QRect leftGeometry() const { return split->leftPane()->geometry(); }
    QRect rightGeometry() const { return split->rightPane()->geometry(); }
};

} // namespace

class TestSplitControl : public QObject {
    Q_OBJECT
private slots:
    // The bar at 169: a 169-pixel left pane whose client is 166 x 328, and a right
    // pane of 504 whose client is 501 wide.
    void startGeometry()
    {
        Page p;
        QCOMPARE(p.split->position(), 169);
        QCOMPARE(p.split->barRect(), QRect(169, 0, 3, 331));
        QCOMPARE(p.leftGeometry(), QRect(0, 0, 166, 328));
        QCOMPARE(p.rightGeometry(), QRect(172, 0, 501, 328));
        QCOMPARE(p.leftContent->size(), QSize(166, 328));
        QCOMPARE(p.rightContent->size(), QSize(501, 328));
        QVERIFY(p.split->leftPane()->isVisible() && p.split->rightPane()->isVisible());

        const QImage image = p.split->grab().toImage();
        for (int x : {169, 170, 171})
            QCOMPARE(image.pixel(x, 100), SystemColors::clBtnFace);
        QCOMPARE(image.pixel(168, 100), SystemColors::clBtnFace); // the pane's margin
        QCOMPARE(image.pixel(165, 100), QColor(Qt::white).rgb());
        QCOMPARE(image.pixel(172, 100), QColor(Qt::white).rgb());
    }

    void pointerOverTheBar()
    {
        Page p;
        for (int x : {169, 171}) {
            QWidget *under = p.split->childAt(x, 200);
            QVERIFY(under);
            QCOMPARE(under->cursor().shape(), Qt::SplitHCursor);
        }
        QCOMPARE(p.split->childAt(100, 200)->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(p.split->childAt(300, 200)->cursor().shape(), Qt::ArrowCursor);
    }

    // Pressed on the bar one pixel in, the bar follows the pointer less that pixel,
    // kept between the left edge and the right edge less its width.
    void drags_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("position");
        QTest::addColumn<QRect>("left");
        QTest::addColumn<QRect>("right");
        QTest::newRow("to the middle") << 401 << 400 << QRect(0, 0, 397, 328) << QRect(403, 0, 270, 328);
        QTest::newRow("to the left edge") << 1 << 0 << QRect(0, 0, 0, 328) << QRect(3, 0, 670, 328);
        QTest::newRow("just off the left edge") << 4 << 3 << QRect(0, 0, 0, 328) << QRect(6, 0, 667, 328);
        QTest::newRow("beyond the left edge") << -50 << 0 << QRect(0, 0, 0, 328) << QRect(3, 0, 670, 328);
        QTest::newRow("to the right edge") << 674 << 673 << QRect(0, 0, 670, 328) << QRect(676, 0, 0, 328);
        QTest::newRow("beyond the right edge")
            << 900 << 673 << QRect(0, 0, 670, 328) << QRect(676, 0, 0, 328);
        QTest::newRow("back where it was") << 170 << 169 << QRect(0, 0, 166, 328) << QRect(172, 0, 501, 328);
    }
    void drags()
    {
        QFETCH(int, to);
        QFETCH(int, position);
        QFETCH(QRect, left);
        QFETCH(QRect, right);
        Page p;
        QSignalSpy spy(p.split, &SplitControl::positionChanged);
        p.press(170);
        QVERIFY(p.split->isDragging());
        p.move((170 + to) / 2);
        p.move(to);
        QCOMPARE(p.split->dragBarRect(), QRect(position, 0, 3, 331));
        // Until the release only the inverted bar moves.
        QCOMPARE(p.split->position(), 169);
        QCOMPARE(p.leftGeometry(), QRect(0, 0, 166, 328));
        QCOMPARE(p.rightGeometry(), QRect(172, 0, 501, 328));

        p.release(to);
        QVERIFY(!p.split->isDragging());
        QCOMPARE(p.split->position(), position);
        QCOMPARE(p.split->barRect(), QRect(position, 0, 3, 331));
        QCOMPARE(p.leftGeometry(), left);
        QCOMPARE(p.rightGeometry(), right);
        QCOMPARE(p.leftContent->size(), left.size());
        QCOMPARE(p.rightContent->size(), right.size());
        // A vanished pane's content is hidden.
        QCOMPARE(p.split->leftPane()->isVisible(), left.width() > 0);
        QCOMPARE(p.split->rightPane()->isVisible(), right.width() > 0);
        QCOMPARE(spy.count(), position == 169 ? 0 : 1);
        if (!spy.isEmpty())
            QCOMPARE(spy.at(0).at(0).toInt(), position);
    }

    // The inverted bar shows over the panes' content while the drag lasts.
    void invertedBarIsVisibleDuringTheDrag()
    {
        Page p;
        p.press(170);
        p.move(301);
        QVERIFY(p.split->dragBarRect().isValid());
        QImage image = p.split->grab().toImage();
        for (int x : {300, 301, 302})
            QCOMPARE(image.pixel(x, 100), QColor(Qt::black).rgb()); // white inverted
        QCOMPARE(image.pixel(299, 100), QColor(Qt::white).rgb());
        QCOMPARE(image.pixel(303, 100), QColor(Qt::white).rgb());
        QCOMPARE(image.pixel(170, 100), SystemColors::clBtnFace); // the real bar stays

        p.release(301);
        image = p.split->grab().toImage();
        QCOMPARE(image.pixel(301, 100), SystemColors::clBtnFace);
        QCOMPARE(image.pixel(250, 100), QColor(Qt::white).rgb());
    }

    // Only a left-button press on the bar starts a drag.
    void pressesThatDoNotDrag()
    {
        Page p;
        QTest::mousePress(p.window.windowHandle(), Qt::RightButton, {}, p.at(170));
        QVERIFY(!p.split->isDragging());
        QTest::mouseRelease(p.window.windowHandle(), Qt::RightButton, {}, p.at(170));
        for (int x : {168, 172, 674}) { // the panes' margins beside the bar, the right edge
            QTest::mousePress(p.split, Qt::LeftButton, {}, QPoint(x, 100));
            QVERIFY(!p.split->isDragging());
            QTest::mouseRelease(p.split, Qt::LeftButton, {}, QPoint(x, 100));
        }
        QCOMPARE(p.split->position(), 169);
    }

    void setPositionAndResize()
    {
        Page p;
        QSignalSpy spy(p.split, &SplitControl::positionChanged);
        p.split->setPosition(250);
        QCOMPARE(p.leftGeometry(), QRect(0, 0, 247, 328));
        p.split->setPosition(-10);
        QCOMPARE(p.split->position(), 0);
        p.split->setPosition(5000);
        QCOMPARE(p.split->position(), 673);
        QCOMPARE(spy.count(), 3);
        p.split->resize(400, 200);
        QCOMPARE(p.split->position(), 397);
        QCOMPARE(p.leftGeometry(), QRect(0, 0, 394, 197));
        p.split->setPosition(100);
        QCOMPARE(p.rightGeometry(), QRect(103, 0, 294, 197));
        p.split->resize(2, 2); // narrower than the bar: nothing to show
        QCOMPARE(p.split->position(), 0);
        QCOMPARE(p.leftGeometry().size(), QSize(0, 0));
        QCOMPARE(p.rightGeometry().size(), QSize(0, 0));
    }
};

QTEST_MAIN(TestSplitControl)
#include "tst_splitcontrol.moc"
