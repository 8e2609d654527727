/*
 * Lays out a patient's diuresis report and paints it onto paged devices in two passes. layOut
 * flows headings, table rows and charts down a column into a Pages plan: each item is a box plus a
 * draw callback, and a new page starts whenever the room runs out. paint then replays each page's
 * callbacks under a header and a "page n of count" footer, so the page count is known before any
 * footer is drawn. All coordinates are points inside the page's paint rectangle, and paint scales
 * the painter to match. writePdf runs paint through a PDF writer over an ExportFile, which it
 * commits only once the writer is done.
 */
#include "ReportPrinter.h"

#include "Errors.h"
#include "ExportFile.h"
#include "RegionalFormats.h"
#include "ReportChart.h"
#include "SystemColors.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace renkalo {

namespace {

// Sizes in points. The header and footer bands are reserved on every page, so the body runs from
// headerHeight down to the page height minus footerHeight.
constexpr double headerHeight = 30;
constexpr double footerHeight = 18;
constexpr double rowHeight = 13;
constexpr double headingHeight = 20;
constexpr double dailyChartHeight = 210;
constexpr double hourlyChartHeight = 160;
// Space added before each section. It is also used at 1.5 times its size as the gutter between a
// day's hourly table and its chart.
constexpr double gap = 8;
// The share of the width a day's hourly table takes; its chart stands beside it.
constexpr double hourlyTableShare = 0.5;

// share is this column's fraction of the row width. In each table below the shares add up to 1
// (for the days: 0.2 + 0.22 + 0.2 + 0.18 + 0.2), so the last column ends at the box's right edge.
struct Column {
    QString title;
    double share;
    Qt::Alignment align;
};

// An absent volume gives an empty cell rather than "0".
QString volumeText(std::optional<qint64> volume)
{
    return volume ? QString::number(*volume) : QString();
}

} // namespace

using Draw = std::function<void(QPainter &, const QRectF &)>;

// The layout plan: one list of placed items per page, each drawn later in its box. y is the cursor
// down the column; top and bottom bound the body of every page.
struct ReportPrinter::Pages {
    struct Placed {
        QRectF box;
        Draw draw;
    };
    std::vector<std::vector<Placed>> pages;
    double top = 0;
    double bottom = 0;
    double width = 0;
    double y = 0;
    // The column rows are placed in: the page's whole width unless narrowed.
    double columnWidth = 0;

    // layOut calls this before placing anything, so pages.back() always exists.
    void newPage()
    {
        pages.emplace_back();
        y = top;
    }
    double room() const { return bottom - y; }
    double body() const { return bottom - top; }
    bool pageEmpty() const { return pages.back().empty(); }
    // Starts a new page unless `height` fits here or the page is still empty.
    void need(double height)
    {
        // An empty page takes the item even when it is taller than the body. Without this, an
        // oversized item would keep opening empty pages.
        if (height > room() && !pageEmpty())
            newPage();
    }
    // place checks no room itself: callers call need first, or check room as table does. The box
    // starts at x 0 and is columnWidth wide.
    void place(double height, Draw draw)
    {
        pages.back().push_back({QRectF(0, y, columnWidth, height), std::move(draw)});
        y += height;
    }
    // On the current page, beside what flows down the column.
    void placeAt(const QRectF &box, Draw draw) { pages.back().push_back({box, std::move(draw)}); }
};

// Only a reference to the report is kept, so the report must outlive the printer.
ReportPrinter::ReportPrinter(const DiuresisReport &report, QDateTime printedAt, const QLocale &locale)
    : m_report(report), m_printedAt(std::move(printedAt)), m_locale(locale)
{
}

void ReportPrinter::setUpPage(QPagedPaintDevice *device)
{
    // The margins in millimetres are left 18, top 15, right 12 and bottom 15.
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(18, 15, 12, 15), QPageLayout::Millimeter));
}

QString ReportPrinter::documentName() const
{
    QString name = QStringLiteral("Дневник диуреза - %1 - %2")
                       .arg(m_report.patientName, m_printedAt.toString(QStringLiteral("yyyy-MM-dd HH-mm")));
    for (QChar &c : name)
        if (c < u' ' || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'-';
    return name;
}

QString ReportPrinter::printedText() const
{
    // The date and the time each follow the locale's own short-date and long-time formats.
    return QStringLiteral("Напечатано %1 %2")
        .arg(m_locale.toString(m_printedAt.date(), RegionalFormats::shortDate(m_locale)),
             m_locale.toString(m_printedAt.time(), RegionalFormats::longTime(m_locale)));
}

// width and height describe the paint rectangle in points. device supplies the fonts and metrics,
// so measured text widths match what gets painted there.
ReportPrinter::Pages ReportPrinter::layOut(double width, double height, const QPagedPaintDevice *device) const
{
    Pages p;
    p.top = headerHeight;
    p.bottom = height - footerHeight;
    p.width = width;
    p.columnWidth = width;
    p.newPage();

    const QFont cellFont = ReportChart::font(8.5, device);
    QFont headFont = cellFont;
    headFont.setBold(true);
    QFont headingFont = ReportChart::font(11, device);
    headingFont.setBold(true);
    const QLocale locale = m_locale;

    // The heading sits on the box's bottom, 4 points above its edge, so the space above it
    // separates it from the section before.
    const auto heading = [&](const QString &text) {
        p.place(headingHeight, [text, headingFont](QPainter &painter, const QRectF &box) {
            painter.setFont(headingFont);
            painter.setPen(Qt::black);
            painter.drawText(box.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, text);
        });
    };
    // Thousands of cells: the text goes to its baseline without a layout, and the
    // widths of the right-aligned values, which repeat, are measured once.
    struct Style {
        QFont font;
        QFontMetricsF metrics;
        QHash<QString, qreal> widths;
        // Measures each distinct string once and caches the result. In a long table, a repeated
        // value such as "50" is measured only the first time it appears.
        qreal width(const QString &text)
        {
            auto found = widths.constFind(text);
            if (found == widths.constEnd())
                found = widths.insert(text, metrics.horizontalAdvance(text));
            return *found;
        }
    };
    // These are shared pointers because every row's draw callback captures one and outlives this
    // function. All body rows share one width cache, and all header rows share the other.
    const auto cellStyle = std::make_shared<Style>(Style{cellFont, QFontMetricsF(cellFont, device), {}});
    const auto headStyle = std::make_shared<Style>(Style{headFont, QFontMetricsF(headFont, device), {}});
    const auto row = [&](const std::shared_ptr<const std::vector<Column>> &columns, QStringList cells,
                         bool header) {
        // columns and cells are captured by value or by shared pointer, since the callback runs
        // after layOut has returned.
        p.place(rowHeight, [columns, cells = std::move(cells), style = header ? headStyle : cellStyle,
                            header](QPainter &painter, const QRectF &box) {
            painter.setFont(style->font);
            painter.setPen(QPen(Qt::black, 0.4));
            painter.setBrush(Qt::NoBrush);
            if (header)
                painter.fillRect(box, QColor(224, 224, 224));
            painter.drawRect(box);
            // This centres the span from ascent to descent in the row. With a 13-point row, an
            // ascent of 9 and a descent of 2, the baseline is top + (13 + 9 − 2) / 2 = top + 10.
            const qreal baseline =
                box.top() + (box.height() + style->metrics.ascent() - style->metrics.descent()) / 2;
            double x = box.left();
            for (std::size_t c = 0; c < columns->size(); ++c) {
                const Column &column = (*columns)[c];
                const double w = box.width() * column.share;
                // Only inner separators are drawn here, because drawRect already drew the outer
                // edges.
                if (c > 0)
                    painter.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
                // cells.value gives an empty string past the list's end, so a shorter list leaves
                // its trailing columns blank.
                const QString text = cells.value(static_cast<qsizetype>(c));
                if (!text.isEmpty()) {
                    // Right-aligned text ends 3 points before the column's right edge, using the
                    // cached width. Any other alignment starts 3 points from the left edge.
                    const qreal at = column.align & Qt::AlignRight ? x + w - 3 - style->width(text) : x + 3;
                    painter.drawText(QPointF(at, baseline), text);
                }
                x += w;
            }
        });
    };
    // A table's rows, its header again on each new page.
    const auto table = [&](const std::shared_ptr<const std::vector<Column>> &columns,
                           const std::vector<QStringList> &rows) {
        // The first header row goes wherever the cursor stands, so callers call need beforehand to
        // keep the header from being stranded.
        row(
            columns,
            [&] {
                QStringList titles;
                for (const Column &c : *columns)
                    titles << c.title;
                return titles;
            }(),
            true);
        for (const QStringList &cells : rows) {
            // When another row will not fit, a new page opens and the header is repeated above the
            // row. Both fit because the page is fresh.
            if (p.room() < rowHeight) {
                p.newPage();
                QStringList titles;
                for (const Column &c : *columns)
                    titles << c.title;
                row(columns, titles, true);
            }
            row(columns, cells, false);
        }
    };
    const auto dateText = [&](const std::optional<double> &d) {
        return d ? RegionalFormats::dateText(*d, locale) : QString();
    };

    // The days.
    const auto dayColumns = std::make_shared<const std::vector<Column>>(
        std::vector<Column>{{QStringLiteral("Дата"), 0.2, Qt::AlignLeft},
                            {QStringLiteral("Суточный диурез (мл)"), 0.22, Qt::AlignRight},
                            {QStringLiteral("Почасовых записей"), 0.2, Qt::AlignRight},
                            {QStringLiteral("Их сумма (мл)"), 0.18, Qt::AlignRight},
                            {QStringLiteral("Разница (мл)"), 0.2, Qt::AlignRight}});
    std::vector<QStringList> dayRows;
    dayRows.reserve(m_report.days.size());
    for (const DiuresisReport::Day &day : m_report.days) {
        // The day's volume, how many hourly entries it has, their sum, and the difference that
        // DiuresisReport::Day computes.
        dayRows.push_back({dateText(day.date), day.volume ? QString::number(*day.volume) : QString(),
                           QString::number(day.hours.size()), volumeText(day.hourlySum),
                           volumeText(day.difference())});
    }
    heading(QStringLiteral("Суточный диурез"));
    table(dayColumns, dayRows);

    // The daily chart.
    auto daily =
        std::make_shared<ReportChart>(QStringLiteral("Динамика суточного диуреза"), QColor(114, 114, 114),
                                      QColor::fromRgb(SystemColors::clSilver));
    for (const DiuresisReport::Day &day : m_report.days)
        daily->series().append(day.date.value_or(0), day.volume.value_or(0), !day.volume);
    // finish is called only once every point has been appended.
    daily->series().finish();
    p.y += gap;
    p.need(dailyChartHeight);
    // The chart is held by a shared pointer so the draw callback keeps it alive until painting.
    p.place(dailyChartHeight,
            [daily, locale](QPainter &painter, const QRectF &box) { daily->paint(painter, box, locale); });

    // Each day's hours: the table, and its chart beside it, kept on one page
    // (unless the table alone is longer than a page); the days follow one another
    // down the page as they fit.
    const auto hourColumns = std::make_shared<const std::vector<Column>>(
        std::vector<Column>{{QStringLiteral("Время"), 0.26, Qt::AlignLeft},
                            {QStringLiteral("Кол. мочи (мл)"), 0.32, Qt::AlignRight},
                            {QStringLiteral("Нарастающий итог (мл)"), 0.42, Qt::AlignRight}});
    // With a body 510 points wide, the table takes 255 points and the chart starts at 267 with a
    // width of 243.
    const double tableWidth = width * hourlyTableShare;
    const double chartLeft = tableWidth + gap * 1.5;
    for (const DiuresisReport::Day &day : m_report.days) {
        // A day without hourly entries gets no heading, table or chart.
        if (day.hours.empty())
            continue;
        p.y += gap;
        // The extra row is the header. For 10 hours this gives 143 points, so whole = 20 +
        // max(143, 160) = 180.
        const double tableHeight = rowHeight * static_cast<double>(day.hours.size() + 1);
        const double whole = headingHeight + std::max(tableHeight, hourlyChartHeight);
        // When the whole block fits in one body, it moves to a new page unless it fits where it
        // is. When it does not fit, only the heading and the chart are kept together, and the
        // table is left to split.
        if (whole <= p.body())
            p.need(whole);
        else
            p.need(headingHeight + hourlyChartHeight);
        heading(QStringLiteral("Почасовой диурез за %1").arg(dateText(day.date)));
        std::vector<QStringList> rows;
        rows.reserve(day.hours.size());
        auto hourly =
            std::make_shared<ReportChart>(QStringLiteral("Динамика почасового диуреза"),
                                          QColor(122, 122, 122), QColor::fromRgb(SystemColors::clBtnFace));
        for (const DiuresisReport::Hour &hour : day.hours) {
            rows.push_back({hour.time ? RegionalFormats::timeText(*hour.time, locale) : QString(),
                            hour.volume ? QString::number(*hour.volume) : QString(),
                            QString::number(hour.runningTotal)});
            hourly->series().append(hour.time.value_or(0), hour.volume.value_or(0), !hour.volume);
        }
        hourly->series().finish();
        const double top = p.y;
        // This page count shows afterwards whether the table spilled onto new pages.
        const std::size_t page = p.pages.size();
        // The chart is placed on the current page, level with the table's first row and to its
        // right.
        p.placeAt(QRectF(chartLeft, top, width - chartLeft, hourlyChartHeight),
                  [hourly, locale](QPainter &painter, const QRectF &box) { hourly->paint(painter, box, locale); });
        // Narrowing the column keeps the table rows, including any repeated headers, in the left
        // half. The full width is restored for what follows.
        p.columnWidth = tableWidth;
        table(hourColumns, rows);
        p.columnWidth = width;
        // If the table stayed on one page, the cursor moves below the chart whenever the chart is
        // the taller of the two. If the table spilled over, the chart sits on an earlier page and
        // the cursor stays under the table's end.
        if (p.pages.size() == page)
            p.y = std::max(p.y, top + hourlyChartHeight);
    }

    // A stored weight no patient can have is named rather than used.
    if (!m_report.refusedWeight.isEmpty() && !(m_report.kdigo && m_report.kdigo->weight)) {
        const QString note = KdigoStaging::refusedWeightText(m_report.refusedWeight);
        p.y += gap;
        // The note box is 1.5 rows tall and the text wraps inside it.
        p.need(rowHeight * 1.5);
        p.place(rowHeight * 1.5, [note, cellFont](QPainter &painter, const QRectF &box) {
            painter.setFont(cellFont);
            painter.setPen(Qt::black);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, note);
        });
    }

    // The urine output per kilogram, where the weight is known.
    if (m_report.kdigo && m_report.kdigo->weight) {
        const KdigoStaging &k = *m_report.kdigo;
        const auto figure = [&](const std::optional<double> &v) {
            // Figures are shown with two decimals in the report's locale. An absent value leaves
            // the cell empty.
            return v ? locale.toString(*v, 'f', 2) : QString();
        };
        const auto stage = [](const std::optional<int> &s) { return s ? QString::number(*s) : QString(); };
        p.y += gap;
        // This reserves the heading, two rows for the note, and three rows for the stage table's
        // header and first rows, so the heading does not end up alone at the bottom of a page.
        p.need(headingHeight + 2 * rowHeight + 3 * rowHeight);
        heading(QStringLiteral("Диурез на кг массы тела (KDIGO), вес %1 кг")
                    .arg(locale.toString(*k.weight, 'f', 1)));
        QString note = QStringLiteral("Только критерий диуреза (креатинин сыворотки в дневнике не ведётся); "
                                      "помощь врачу, а не диагноз.");
        // The count of unplaced entries is added only when it is above zero.
        if (k.unplaced > 0)
            note += QStringLiteral(" Не учтено записей без времени, объёма или даты: %1.").arg(k.unplaced);
        p.place(rowHeight * 1.5, [note, cellFont](QPainter &painter, const QRectF &box) {
            painter.setFont(cellFont);
            painter.setPen(Qt::black);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, note);
        });
        const auto stageColumns = std::make_shared<const std::vector<Column>>(
            std::vector<Column>{{QStringLiteral("Дата"), 0.5, Qt::AlignLeft},
                                {QStringLiteral("Высшая стадия за сутки"), 0.5, Qt::AlignRight}});
        std::vector<QStringList> stageRows;
        for (const KdigoStaging::Day &day : k.days)
            stageRows.push_back(
                {locale.toString(day.date, RegionalFormats::shortDate(locale)), stage(day.stage)});
        table(stageColumns, stageRows);
        p.y += gap;
        const auto entryColumns = std::make_shared<const std::vector<Column>>(
            std::vector<Column>{{QStringLiteral("Дата"), 0.14, Qt::AlignLeft},
                                {QStringLiteral("Время"), 0.11, Qt::AlignLeft},
                                {QStringLiteral("мл"), 0.09, Qt::AlignRight},
                                {QStringLiteral("Интервал, ч"), 0.12, Qt::AlignRight},
                                {QStringLiteral("мл/кг/ч"), 0.11, Qt::AlignRight},
                                {QStringLiteral("6 ч"), 0.11, Qt::AlignRight},
                                {QStringLiteral("12 ч"), 0.11, Qt::AlignRight},
                                {QStringLiteral("24 ч"), 0.11, Qt::AlignRight},
                                {QStringLiteral("Стадия"), 0.10, Qt::AlignRight}});
        std::vector<QStringList> entryRows;
        entryRows.reserve(k.entries.size());
        for (const KdigoStaging::Entry &e : k.entries)
            entryRows.push_back({locale.toString(e.date, RegionalFormats::shortDate(locale)),
                                 e.time.toString(QStringLiteral("hh:mm:ss")), QString::number(e.volume),
                                 figure(e.intervalHours()), figure(e.perKgHour), figure(e.rate6),
                                 figure(e.rate12), figure(e.rate24), stage(e.stage)});
        // This starts the entry table on a new page unless its header and two rows fit here.
        p.need(3 * rowHeight);
        table(entryColumns, entryRows);
    }
    return p;
}

int ReportPrinter::paint(QPagedPaintDevice *device) const
{
    QPainter painter;
    if (!painter.begin(device))
        throw Error(QStringLiteral("Не удалось начать печать"));
    // The layout is in points. At the PDF writer's 300 dpi the scale is 300 / 72 ≈ 4.17.
    // logicalDpiX is used for both axes.
    const double scale = device->logicalDpiX() / 72.0;
    painter.scale(scale, scale);
    const QRectF area = device->pageLayout().paintRect(QPageLayout::Point);
    const Pages pages = layOut(area.width(), area.height(), device);

    QFont nameFont = ReportChart::font(10, device);
    nameFont.setBold(true);
    const QFont smallFont = ReportChart::font(8.5, device);
    const QString printed = printedText();
    // The page count is known before painting starts, so every footer can show the total.
    const int count = static_cast<int>(pages.pages.size());
    for (int n = 0; n < count; ++n) {
        // begin opened the first page, so newPage is called only between pages.
        if (n > 0 && !device->newPage())
            throw Error(QStringLiteral("Не удалось начать новую страницу"));
        const QRectF header(0, 0, area.width(), headerHeight - 8);
        painter.setPen(Qt::black);
        painter.setFont(smallFont);
        // The printed text's width plus 4 points, and a further 8-point gap below, is kept free.
        // The patient's name is elided before it can run into the printed text.
        const double printedWidth = QFontMetricsF(smallFont, device).horizontalAdvance(printed) + 4;
        painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, printed);
        painter.setFont(nameFont);
        const QRectF nameBox = header.adjusted(0, 0, -printedWidth - 8, 0);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont, device)
                             .elidedText(m_report.patientName, Qt::ElideRight, nameBox.width()));
        painter.setPen(QPen(Qt::black, 0.6));
        // This rule lies 6 points above the header band's lower edge, just below the text box that
        // ends 8 points above it.
        painter.drawLine(QPointF(0, headerHeight - 6), QPointF(area.width(), headerHeight - 6));
        painter.setFont(smallFont);
        painter.drawText(QRectF(0, area.height() - footerHeight + 4, area.width(), footerHeight - 4),
                         Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("стр. %1 из %2").arg(n + 1).arg(count));
        for (const Pages::Placed &item : pages.pages[static_cast<std::size_t>(n)]) {
            // save and restore stop one item's font, pen or brush from carrying over to the next.
            painter.save();
            item.draw(painter, item.box);
            painter.restore();
        }
    }
    painter.end();
    // The count is at least 1, because layOut always opens one page.
    return count;
}

void ReportPrinter::writePdf(const QString &fileName) const
{
    ExportFile file(fileName);
    if (!file.open())
        throw Error(QStringLiteral("Не удалось записать %1: %2").arg(fileName, file.errorString()));
    {
        QPdfWriter pdf(file.device());
        // 300 dpi sets the device's logical resolution, which paint turns into its scale.
        pdf.setResolution(300);
        pdf.setTitle(title());
        pdf.setCreator(QStringLiteral("Renkalo"));
        setUpPage(&pdf);
        paint(&pdf);
    }
    if (!file.commit())
        throw Error(QStringLiteral("Не удалось записать %1: %2").arg(fileName, file.errorString()));
}

} // namespace renkalo
