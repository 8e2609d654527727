#pragma once

#include <QLabel>

namespace renkalo {

class DataSource;

// The current day's date drawn over the hourly chart: transparent, centred, an
// ampersand shown as it is. It keeps its left and top and its width follows the
// text.
class DayLabel : public QLabel {
    Q_OBJECT
public:
    DayLabel(DataSource *source, const QString &field, QWidget *parent);

    // Reads the current row's value again.
    void refresh();

private:
    DataSource *m_source;
    QString m_field;
};

} // namespace renkalo
