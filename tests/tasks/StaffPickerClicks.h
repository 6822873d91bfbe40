#pragma once

// Answers the staff picker a form is about to open: marks one row and confirms.

#include "org/forms/StaffPickerDialog.h"
#include "store/forms/GridView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

inline void PickStaffRowWhenAsked(int row)
{
    QTimer::singleShot(0, [row] {
        auto* picker = qobject_cast<StaffPickerDialog*>(QApplication::activeModalWidget());
        QVERIFY(picker);
        auto* grid = picker->findChild<GridView*>(QStringLiteral("MSF_0"));
        const QRect cell = grid->visualRect(grid->model()->index(row, 5));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        picker->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
}
