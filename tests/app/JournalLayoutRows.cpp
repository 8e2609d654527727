#include "LayoutRow.h"

// The journal tab, each control relative to its parent widget.
QList<LayoutRow> journalLayoutRows()
{
    const QString empty = QStringLiteral("");
    return {
        {"Panel5", {0, 0, 678, 333}, {}},
        {"LMD2PaneSplitCtrl1", {1, 1, 676, 331}, {}},

        {"GroupBox3", {0, 0, 166, 328}, "Больной"},
        {"Panel13", {2, 301, 162, 25}, {}},
        {"DBNavigator1", {2, 283, 162, 18}, {}},
        {"DBGrid1", {2, 15, 162, 268}, {}},
        {"Label28", {11, 5, 44, 13}, "Больных"},
        {"LMDDBLEDLabel2", {68, 5, 85, 15}, empty},

        {"Panel6", {0, 0, 501, 164}, {}},
        {"Panel7", {0, 164, 501, 164}, {}},

        {"GroupBox1", {1, 1, 499, 162}, "Суточный диурез"},
        {"Panel8", {2, 15, 167, 145}, {}},
        {"cxGrid1", {1, 1, 165, 125}, {}},
        {"cxGrid1DBTableView1", {0, 0, 165, 125}, {}},
        {"DBNavigator2", {1, 126, 165, 18}, {}},
        {"DBChart1", {169, 15, 328, 145}, {}},

        {"GroupBox2", {1, 1, 499, 162}, "Почасовой диурез"},
        {"Panel9", {2, 15, 167, 145}, {}},
        {"Panel12", {1, 120, 165, 24}, {}},
        {"DBNavigator3", {1, 102, 165, 18}, {}},
        {"cxGrid2", {1, 1, 165, 101}, {}},
        {"cxGrid2DBTableView1", {0, 0, 165, 101}, {}},
        {"Label27", {8, 5, 57, 13}, "Сумма (мл)"},
        {"LMDDBLEDLabel1", {73, 5, 85, 15}, empty},
        {"DBChart2", {169, 15, 328, 145}, {}},
        {"LMDDBSimpleLabel1", {254, 9, 44, 15}, empty},
    };
}
