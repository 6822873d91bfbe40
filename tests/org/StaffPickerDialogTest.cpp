/*
 * Drives the staff picker dialog with real mouse clicks on the mark column of its grid and checks
 * the semicolon-separated ID string it returns. The dialog opens with the passed IDs marked. OK
 * replaces the list with the clicked marks, while Cancel keeps the list it was given. SelectStaff
 * runs the dialog modally, so its test clicks from a zero-delay timer that fires inside the modal
 * loop.
 */
#include "OrgPayload.h"

#include "org/forms/StaffPickerDialog.h"
#include "store/forms/GridView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

Organisation Company()
{
    return OrgFrom(OrgPayload({u"5[+]0[+]销售部[+]x"_s},
                              {u"7[+]李四[+]lisi"_s, u"9[+]孙七[+]sun"_s, u"11[+]赵六[+]zhao"_s},
                              {u"5[+]9[+]1"_s}));
}

void ClickMark(GridView* grid, int row)
{
    // Clicks the centre of the mark cell, so the row must lie inside the visible viewport when
    // called.
    const QRect cell = grid->visualRect(grid->model()->index(row, StaffPicker::MarkColumn));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

class StaffPickerDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clicksMarkAndOkAnswers()
    {
        StaffPickerDialog form(Company(), u"7"_s);
        QCOMPARE(form.windowTitle(), u"员工选择"_s);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* grid = form.findChild<GridView*>(u"MSF_0"_s);
        QVERIFY(grid);
        QVERIFY(grid->isColumnHidden(StaffPicker::SidColumn));
        ClickMark(grid, 2);
        ClickMark(grid, 0);
        form.findChild<QPushButton*>(u"OK"_s)->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.chosenIds(), u"11"_s);
    }

    void cancelKeepsThePreselectedList()
    {
        StaffPickerDialog form(Company(), u"7;9"_s);
        form.show();
        ClickMark(form.findChild<GridView*>(u"MSF_0"_s), 0);
        form.findChild<QPushButton*>(u"Cancel"_s)->click();
        QCOMPARE(form.chosenIds(), u"7;9"_s);
    }

    void selectStaffIsModal()
    {
        // Queued before the blocking call, so it runs only once SelectStaff's dialog has become
        // the active modal widget.
        QTimer::singleShot(0, [] {
            auto* form = qobject_cast<StaffPickerDialog*>(QApplication::activeModalWidget());
            QVERIFY(form);
            ClickMark(form->findChild<GridView*>(u"MSF_0"_s), 1);
            form->findChild<QPushButton*>(u"OK"_s)->click();
        });
        QCOMPARE(SelectStaff(Company(), QString()), u"9"_s);
    }
};

QTEST_MAIN(StaffPickerDialogTest)
#include "StaffPickerDialogTest.moc"
