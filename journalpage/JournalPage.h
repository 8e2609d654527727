#pragma once

#include <QFrame>
#include <QPointer>

class QGroupBox;
class QLabel;
class QTimer;

namespace renkalo {

class DataGrid;
class DataSetNavigator;
class DBChart;
class DayLabel;
class Journal;
class LedLabel;
class RecordNavigator;
class SplitControl;

// The journal tab: the patients on the left, the days with their chart top right,
// the hours with theirs bottom right, the patient count and the day's hourly sum,
// all over the journal's data sets. The page holds no data of its own.
class JournalPage : public QFrame {
    Q_OBJECT
public:
    JournalPage(QWidget *tabSheet, Journal *journal);

    // How often a change made elsewhere is tried again while the user is busy.
    static constexpr int followRetryMs = 100;

    // Panel5 is the page itself.
    SplitControl *LMD2PaneSplitCtrl1;
    QGroupBox *GroupBox3;
    DataGrid *DBGrid1;
    RecordNavigator *DBNavigator1;
    QFrame *Panel13;
    QLabel *Label28;
    LedLabel *LMDDBLEDLabel2;

    QFrame *Panel6;
    QGroupBox *GroupBox1;
    QFrame *Panel8;
    QFrame *cxGrid1;
    DataGrid *cxGrid1DBTableView1;
    RecordNavigator *DBNavigator2;
    DBChart *DBChart1;

    QFrame *Panel7;
    QGroupBox *GroupBox2;
    QFrame *Panel9;
    QFrame *cxGrid2;
    DataGrid *cxGrid2DBTableView1;
    RecordNavigator *DBNavigator3;
    QFrame *Panel12;
    QLabel *Label27;
    LedLabel *LMDDBLEDLabel1;
    DBChart *DBChart2;
    DayLabel *LMDDBSimpleLabel1;
    // Over the top of the page while the journal cannot be worked with: why, and
    // what the program does about it.
    QLabel *JournalStatus;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Coming to the tab opens a journal that could not be opened before.
    void showEvent(QShowEvent *event) override;

private:
    void buildPatients(QWidget *pane);
    void buildDays(QWidget *pane);
    void buildHours(QWidget *pane);
    void bindDisplays();
    // Accessible names, and the navigators' keys in their grids.
    void nameControls();
    // The part of the daily grid a widget belongs to, for cxGrid1MouseEnter.
    QWidget *dailyGridPart(QWidget *widget) const;
    // Another program changed the journal: shown at once while the user is
    // browsing, otherwise once the user has settled.
    void followChangesElsewhere();
    bool userIsBusy() const;
    void showAvailability();

    Journal *m_journal;
    QPointer<QWidget> m_dailyPart;
    bool m_changedElsewhere = false;
    QTimer *m_followRetry;
    bool m_waitCursor = false;
};

} // namespace renkalo
