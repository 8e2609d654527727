/*
 * Gives the expected layout of the journal tab, one row per control: its objectName, its geometry
 * within its parent, its text and its nearest named parent, for a test to compare against the
 * built window.
 */
#include "LayoutRow.h"

// The journal tab, each control relative to its parent widget.
QList<LayoutRow> journalLayoutRows()
{
    // A non-null empty string, so the controls given it must show no text. Rows with {} skip the
    // text check.
    const QString empty = QStringLiteral("");
    // The daily and hourly group boxes mirror each other: a grid panel at 2,15 and a 328×145 chart
    // at 169,15. JournalStatus sits 4 inside DBChart1 on every side: 173,19 and 320×137 against
    // 169,15 and 328×145.
    return {
        {"Panel5", {0, 0, 678, 333}, {}, "TabSheet2"},
        {"LMD2PaneSplitCtrl1", {1, 1, 676, 331}, {}, "Panel5"},

        {"GroupBox3", {0, 0, 166, 328}, "Больной", "LMD2PaneSplitCtrl1"},
        {"Panel13", {2, 301, 162, 25}, {}, "GroupBox3"},
        {"DBNavigator1", {2, 283, 162, 18}, {}, "GroupBox3"},
        {"DBGrid1", {2, 15, 162, 268}, {}, "GroupBox3"},
        {"Label28", {11, 5, 44, 13}, "Больных", "Panel13"},
        {"LMDDBLEDLabel2", {68, 5, 85, 15}, empty, "Panel13"},

        {"Panel6", {0, 0, 501, 164}, {}, "LMD2PaneSplitCtrl1"},
        {"Panel7", {0, 164, 501, 164}, {}, "LMD2PaneSplitCtrl1"},

        {"GroupBox1", {1, 1, 499, 162}, "Суточный диурез", "Panel6"},
        {"Panel8", {2, 15, 167, 145}, {}, "GroupBox1"},
        {"cxGrid1", {1, 1, 165, 125}, {}, "Panel8"},
        {"cxGrid1DBTableView1", {0, 0, 165, 125}, {}, "cxGrid1"},
        {"DBNavigator2", {1, 126, 165, 18}, {}, "Panel8"},
        {"DBChart1", {169, 15, 328, 145}, {}, "GroupBox1"},

        {"GroupBox2", {1, 1, 499, 162}, "Почасовой диурез", "Panel7"},
        {"Panel9", {2, 15, 167, 145}, {}, "GroupBox2"},
        {"Panel12", {1, 120, 165, 24}, {}, "Panel9"},
        {"DBNavigator3", {1, 102, 165, 18}, {}, "Panel9"},
        {"cxGrid2", {1, 1, 165, 101}, {}, "Panel9"},
        {"cxGrid2DBTableView1", {0, 0, 165, 101}, {}, "cxGrid2"},
        {"Label27", {8, 5, 57, 13}, "Сумма (мл)", "Panel12"},
        {"LMDDBLEDLabel1", {73, 5, 85, 15}, empty, "Panel12"},
        {"DBChart2", {169, 15, 328, 145}, {}, "GroupBox2"},
        {"LMDDBSimpleLabel1", {254, 9, 44, 15}, empty, "DBChart2"},
        // Shown over the daily chart only while the journal cannot be worked with.
        {"JournalStatus", {173, 19, 320, 137}, {}, "GroupBox1"},
    };
}
