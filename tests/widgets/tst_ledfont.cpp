/*
 * Tests the LED font: the segment bit pattern for each character, where each segment sits in a
 * cell, how a pattern is drawn into a cell image, and how text is laid out into rows and columns
 * of cells. Two helpers turn a drawn cell into rows of text and build expected patterns from
 * classic seven-segment letters. Most of the drawing checks use the program's sizes, 5, 4 and 1,
 * which give a 10 by 15 cell. Expected rows and patterns are written out literally, so any change
 * to the table or the drawing code shows up as a failing comparison.
 */
#include "LedFont.h"

#include <QtTest>

using namespace renkalo;

namespace {

using S = LedSegment;

// A cell drawn as text: '#' lit, 'o' unlit green, '.' the black field.
QStringList picture(const QImage &cell)
{
    // Each pixel becomes one character, so a whole cell can be compared with a written-out
    // picture. Any colour other than the three LED colours becomes '?', so a stray colour shows up
    // as a mismatch instead of passing silently.
    QStringList rows;
    for (int y = 0; y < cell.height(); ++y) {
        QString row;
        for (int x = 0; x < cell.width(); ++x) {
            const QRgb pixel = cell.pixel(x, y);
            row += pixel == LedLitColor     ? u'#'
                   : pixel == LedUnlitColor ? u'o'
                   : pixel == LedFieldColor ? u'.'
                                            : u'?';
        }
        rows << row;
    }
    return rows;
}

QImage programCell(quint32 segments)
{
    // These are the sizes the program draws with; cellSize checks that they give a 10 by 15 cell,
    // which matches the pictures in cellPictures.
    return ledCellImage(segments, 5, 4, 1);
}

// The seven-segment shapes of the digits (segments a to g), which the LED digits
// must keep: the top, bottom and middle bars light both of their halves.
quint32 fromSevenSegments(const char *segments)
{
    // Letters outside a to g add nothing. For example, "bc" gives UpperRight | LowerRight, the
    // pattern of digit 1. The horizontal bars a, d and g each set two half segments.
    quint32 pattern = 0;
    for (const char *s = segments; *s; ++s) {
        switch (*s) {
        case 'a':
            pattern |= ledBit(S::TopLeft) | ledBit(S::TopRight);
            break;
        case 'b':
            pattern |= ledBit(S::UpperRight);
            break;
        case 'c':
            pattern |= ledBit(S::LowerRight);
            break;
        case 'd':
            pattern |= ledBit(S::BottomLeft) | ledBit(S::BottomRight);
            break;
        case 'e':
            pattern |= ledBit(S::LowerLeft);
            break;
        case 'f':
            pattern |= ledBit(S::UpperLeft);
            break;
        case 'g':
            pattern |= ledBit(S::MiddleLeft) | ledBit(S::MiddleRight);
            break;
        }
    }
    return pattern;
}

} // namespace

// Each private slot is one test; slots ending in _data give the rows for the slot of the same name
// without that suffix.
class TestLedFont : public QObject {
    Q_OBJECT
private slots:
    void digitsKeepTheirSevenSegmentShapes()
    {
        // Indexed by digit, so shapes[8] is "abcdefg" with every bar lit. The expected value is
        // wrapped in an optional, so a digit with no pattern also fails.
        const char *shapes[] = {"abcdef", "bc",     "abged", "abgcd",   "fgbc",
                                "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
        for (int digit = 0; digit < 10; ++digit)
            QCOMPARE(ledSegments(QChar(u'0' + digit)), std::optional(fromSevenSegments(shapes[digit])));
    }

    void everyLatinLetterHasOnePatternForBothCases()
    {
        // For every letter, the pattern must exist and be non-zero, the lower case must give an
        // equal optional, and the point bit must stay off.
        for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
            const auto upper = ledSegments(QChar(letter));
            QVERIFY2(upper && *upper != 0, qPrintable(QString(QChar(letter))));
            // Adding the distance from 'A' to 'a' gives the matching ASCII lower-case letter.
            QCOMPARE(ledSegments(QChar(letter + (u'a' - u'A'))), upper);
            QVERIFY(!(*upper & ledBit(S::Point)));
        }
    }

    void signs_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<quint32>("segments");
        // Each row pairs a one-character string with the exact bits it must light; the comma is
        // the point plus its tail.
        QTest::newRow("minus") << "-" << (ledBit(S::MiddleLeft) | ledBit(S::MiddleRight));
        QTest::newRow("point") << "." << ledBit(S::Point);
        QTest::newRow("comma") << "," << (ledBit(S::Point) | ledBit(S::CommaTail));
        QTest::newRow("plus") << "+"
                              << (ledBit(S::MiddleLeft) | ledBit(S::MiddleRight) | ledBit(S::UpperCentre) |
                                  ledBit(S::LowerCentre));
        QTest::newRow("slash") << "/" << (ledBit(S::DiagonalUpperRight) | ledBit(S::DiagonalLowerLeft));
        QTest::newRow("underscore") << "_" << (ledBit(S::BottomLeft) | ledBit(S::BottomRight));
    }
    void signs()
    {
        QFETCH(QString, character);
        QFETCH(quint32, segments);
        // Only the first QChar of the row's string is looked up.
        QCOMPARE(ledSegments(character.at(0)), std::optional(segments));
    }

    void charactersWithoutPattern_data()
    {
        QTest::addColumn<QString>("character");
        QTest::newRow("space") << " ";
        QTest::newRow("semicolon") << ";";
        // These Cyrillic letters look like Latin A, B and others, but they must still have no
        // pattern.
        QTest::newRow("cyrillic capital a") << "А";
        QTest::newRow("cyrillic small a") << "а";
        QTest::newRow("cyrillic capital ve") << "В";
        QTest::newRow("cyrillic small ya") << "я";
        QTest::newRow("accented e") << "é";
        // Characters that resemble a space or a digit but are not ASCII must also give nullopt.
        QTest::newRow("no-break space") << QString(QChar(0x00A0));
        QTest::newRow("fullwidth one") << QString(QChar(0xFF11));
    }
    void charactersWithoutPattern()
    {
        QFETCH(QString, character);
        QCOMPARE(ledSegments(character.at(0)), std::nullopt);
    }

    void noCyrillicLetterHasAPattern()
    {
        // Covers the whole Cyrillic block, 0x0400 to 0x04FF, through a char32_t code point. A
        // failure reports the code point in hex.
        for (char32_t c = 0x0400; c <= 0x04FF; ++c)
            QVERIFY2(!ledSegments(c), qPrintable(QString::number(c, 16)));
    }

    void cellSize()
    {
        // Two sizes with known results: 5, 4, 1 gives 10 by 15, and 8, 6, 2 gives 18 by 26.
        QCOMPARE(ledCellSize(5, 4, 1), QSize(10, 15));
        QCOMPARE(ledCellSize(8, 6, 2), QSize(18, 26));
    }

    // For any sizes the segments lie inside the cell, apart from each other, with
    // their own thickness; for the program's sizes the glyph reaches the cell's right
    // edge, so a display cut inside a cell shows only part of that character.
    void segmentGeometry_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<int>("t");
        QTest::newRow("program") << 5 << 4 << 1;
        QTest::newRow("large") << 8 << 6 << 2;
        QTest::newRow("odd bar") << 6 << 3 << 1;
    }
    void segmentGeometry()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(int, t);
        const QRect cell(QPoint(0, 0), ledCellSize(h, v, t));
        // Union of the segments checked so far. Each new segment must not intersect it, so no two
        // segments share a pixel.
        QRegion taken;
        int right = 0;
        for (int s = 0; s < LedSegmentCount; ++s) {
            const auto rects = ledSegmentRects(LedSegment(s), h, v, t);
            // Every segment must have at least one rectangle, even the one-pixel point.
            QVERIFY(!rects.isEmpty());
            QRegion region;
            for (const QRect &rect : rects) {
                QVERIFY2(cell.contains(rect), qPrintable(QString("segment %1").arg(s)));
                region += rect;
                // Rightmost pixel column over all segments, compared with the cell's right edge
                // below.
                right = std::max(right, rect.right());
            }
            QVERIFY2(!taken.intersects(region), qPrintable(QString("segment %1 overlaps another").arg(s)));
            taken += region;
        }
        // This comparison runs for every data row, not only the program's sizes.
        QCOMPARE(right, cell.right());
        // Spacing to the next row: nothing in the last rows of the cell but the
        // comma's tail, just under the point.
        const QRect spacing(0, cell.bottom() - 2 * t + 1, cell.width(), 2 * t);
        const QRect point = ledSegmentRects(S::Point, h, v, t).first();
        const QRect tail = ledSegmentRects(S::CommaTail, h, v, t).first();
        // Only the comma's tail may reach into the spacing rows.
        QCOMPARE(taken.intersected(spacing), QRegion(tail));
        // The tail touches the point only at a corner: it starts one row lower and ends one column
        // to the left. In the comma picture, the point is at (1, 12) and the tail at (0, 13).
        QCOMPARE(tail.top(), point.bottom() + 1);
        QCOMPARE(tail.right(), point.left() - 1);
    }

    // Lit bars run on through the pixels where their halves meet; corners stay dark,
    // unlit segments show every other pixel.
    void cellPictures_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QStringList>("rows");
        // One picture row per line.
        // clang-format off
        QTest::newRow("eight") << "8" << QStringList{
            "..........",
            "..........",
            "....#####.",
            "...#.....#",
            "...#o.o.o#",
            "...#.o.o.#",
            "...#..o..#",
            "...#######",
            "...#..o..#",
            "...#.o.o.#",
            "...#o.o.o#",
            "...#.....#",
            "....#####.",
            "..........",
            ".........."};
        QTest::newRow("one") << "1" << QStringList{
            "..........",
            "..........",
            "....o...o.",
            "...o.....#",
            "....o.o.o#",
            "...o.o.o.#",
            "......o..#",
            ".....o.o.#",
            "......o..#",
            "...o.o.o.#",
            "....o.o.o#",
            "...o.....#",
            "....o...o.",
            "..........",
            ".........."};
        QTest::newRow("point") << "." << QStringList{
            "..........",
            "..........",
            "....o...o.",
            "...o.....o",
            "....o.o.o.",
            "...o.o.o.o",
            "......o...",
            ".....o.o..",
            "......o...",
            "...o.o.o.o",
            "....o.o.o.",
            "...o.....o",
            ".#..o...o.",
            "..........",
            ".........."};
        QTest::newRow("comma: the point with a tail") << "," << QStringList{
            "..........",
            "..........",
            "....o...o.",
            "...o.....o",
            "....o.o.o.",
            "...o.o.o.o",
            "......o...",
            ".....o.o..",
            "......o...",
            "...o.o.o.o",
            "....o.o.o.",
            "...o.....o",
            ".#..o...o.",
            "#.........",
            ".........."};
        QTest::newRow("K: the diagonals meet in a tip") << "K" << QStringList{
            "..........",
            "..........",
            "....o...o.",
            "...#....#o",
            "...#o.o.#.",
            "...#.o.#.o",
            "...#..o#..",
            "...####o..",
            "...#..o#..",
            "...#.o.#.o",
            "...#o.o.#.",
            "...#....#o",
            "....o...o.",
            "..........",
            ".........."};
        // clang-format on
    }
    void cellPictures()
    {
        QFETCH(QString, character);
        QFETCH(QStringList, rows);
        // A character with no pattern is drawn with value 0, so it shows as a fully unlit cell.
        QCOMPARE(picture(programCell(ledSegments(character.at(0)).value_or(0))), rows);
    }

    void unlitCellShowsEverySegmentAsCheckerboard()
    {
        // With no bits set, every segment is drawn unlit.
        const QImage cell = programCell(0);
        for (int s = 0; s < LedSegmentCount; ++s) {
            int green = 0;
            for (const QRect &rect : ledSegmentRects(LedSegment(s), 5, 4, 1)) {
                for (int y = rect.top(); y <= rect.bottom(); ++y) {
                    for (int x = rect.left(); x <= rect.right(); ++x) {
                        // An unlit pixel is green only where x + y is even; the comma's tail is
                        // the exception and stays field black throughout.
                        const bool checkered = (x + y) % 2 == 0 && LedSegment(s) != S::CommaTail;
                        QCOMPARE(cell.pixel(x, y), checkered ? LedUnlitColor : LedFieldColor);
                        green += cell.pixel(x, y) == LedUnlitColor;
                    }
                }
            }
            // The comma's tail stays dark unless lit, so that no cell but the
            // comma's changes for it.
            if (LedSegment(s) == S::CommaTail)
                QCOMPARE(green, 0);
            // Every other segment but the one-pixel point shows in an unlit cell.
            else if (LedSegment(s) != S::Point)
                QVERIFY2(green > 0, qPrintable(QString("segment %1").arg(s)));
        }
    }

    void layout_data()
    {
        // Dereferencing assumes these characters have patterns, which the digit and letter tests
        // above check.
        const quint32 nine = *ledSegments(u'9');
        const quint32 four = *ledSegments(u'4');
        const quint32 a = *ledSegments(u'A');
        const quint32 b = *ledSegments(u'B');
        const quint32 point = ledBit(S::Point);
        const quint32 comma = ledBit(S::Point) | ledBit(S::CommaTail);
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxColumns");
        QTest::addColumn<QList<LedCell>>("cells");
        // Each LedCell is {row, column, segments}, as the carriage-return row shows: B lands at
        // {1, 0}. Empty text gives no cells.
        QTest::newRow("empty") << "" << INT_MAX << QList<LedCell>{};
        QTest::newRow("comma takes its own cell, lit")
            << "99,4" << INT_MAX << QList<LedCell>{{0, 0, nine}, {0, 1, nine}, {0, 2, comma}, {0, 3, four}};
        QTest::newRow("point takes its own cell")
            << "99.4" << INT_MAX << QList<LedCell>{{0, 0, nine}, {0, 1, nine}, {0, 2, point}, {0, 3, four}};
        // Only carriage return moves to the next row and resets the column to 0.
        QTest::newRow("carriage return starts a row, the line feed is skipped")
            << "A\r\nB" << INT_MAX << QList<LedCell>{{0, 0, a}, {1, 0, b}};
        QTest::newRow("line feed alone is skipped")
            << "A\nB" << INT_MAX << QList<LedCell>{{0, 0, a}, {0, 1, b}};
        // Tab, 0x01, DEL and NEL take no cell, so B follows A directly in column 1.
        QTest::newRow("control characters are skipped")
            << QString("A\t\x01") + QChar(0x7F) + QChar(0x85) + "B" << INT_MAX
            << QList<LedCell>{{0, 0, a}, {0, 1, b}};
        // Each carriage return begins a new row, so two of them put A in row 2. The empty rows
        // themselves produce no cells.
        QTest::newRow("empty rows") << "\r\rA" << INT_MAX << QList<LedCell>{{2, 0, a}};
        QTest::newRow("cyrillic and space")
            << "А Б" << INT_MAX << QList<LedCell>{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
        QTest::newRow("surrogate pair is one cell") << QString::fromUcs4(U"A\U0001F600B") << INT_MAX
                                                    << QList<LedCell>{{0, 0, a}, {0, 1, 0}, {0, 2, b}};
        QTest::newRow("cells past the width are left out")
            << "ABAB\rB" << 2 << QList<LedCell>{{0, 0, a}, {0, 1, b}, {1, 0, b}};
    }
    void layout()
    {
        QFETCH(QString, text);
        QFETCH(int, maxColumns);
        QFETCH(QList<LedCell>, cells);
        QCOMPARE(ledLayout(text, maxColumns), cells);
    }

    // The third argument limits rows to 2, so C in the third row is dropped, leaving the cells for
    // A and B.
    void layoutStopsAtMaxRows() { QCOMPARE(ledLayout(u"A\rB\rC", INT_MAX, 2).size(), 2); }
};

// Runs the tests without a GUI application object; the tests use only QImage and geometry, and
// draw nothing on screen.
QTEST_GUILESS_MAIN(TestLedFont)
#include "tst_ledfont.moc"
