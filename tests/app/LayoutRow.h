#pragma once

#include <QList>
#include <QRect>
#include <QString>

// One control of the window: its objectName, its place in its parent, its text
// (a null text skips the text check) and, where given, the nearest named control
// it lies in.
struct LayoutRow {
    const char *name;
    QRect geometry;
    QString text;
    const char *parent = nullptr;
};

QList<LayoutRow> windowLayoutRows();
QList<LayoutRow> calculatorLayoutRows();
QList<LayoutRow> journalLayoutRows();
