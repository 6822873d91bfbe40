// The settings dialog as the user meets it: its controls and what a save changes at once in
// the main window.

#include "MainWindowFixture.h"

#include "store/ColumnSettings.h"
#include "store/forms/GridView.h"
#include "store/Params.h"
#include "ui/forms/MainWindow.h"
#include "ui/forms/SettingsDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace MainWindowFixture;

namespace {

const QString Capacity = u"SUCCESS:最大文档量:1024<BR>已使文档量:1572864<BR>"_s;

// Collects the text of every label below window, nested ones included, so a caption can be looked
// for without knowing which label carries it.
QStringList LabelTexts(const QWidget& window)
{
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Runs steps on the modal dialog named name once it is open; the dialog's load asks the
// server first, so it is not open at the next event yet. Closes it unless the steps did.
void WhenOpen(const QString& name, const std::function<void(QDialog&)>& steps)
{
    // The timer has no parent and lives until the named dialog is found; it polls every 10 ms,
    // also inside the nested event loop the dialog runs, so the steps run while the call that
    // opened the dialog is still blocked.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, name, steps] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Any other modal widget, or none, is passed over, so a prompt that opens first does not
        // take the steps meant for the named dialog.
        if (!dialog || dialog->objectName() != name)
            return;
        // Stopped before the steps run, since steps that open a dialog of their own spin another
        // nested loop in which this timer could fire again.
        poll->stop();
        poll->deleteLater();
        steps(*dialog);
        // Rejecting a dialog that is still visible keeps a failed check inside the steps from
        // leaving the test blocked on a modal dialog.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

// The task states colour the rows' text.
bool Coloured(const GridModel& grid, int row)
{
    // Reads the foreground colour of the row's last column: zero means no colour is set, and
    // anything else is a state colour.
    return grid.data(grid.index(row, grid.columnCount() - 1), GridModel::ForegroundArgbRole).toUInt() != 0;
}

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls_data();
    void controls();
    void saveAppliesAtOnce();
    void columnChoice();
};

void SettingsDialogTest::controls_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("fontSize");
    // Two rows, so both the administrator's enabled capacity button and a staff member's disabled
    // one are seen, each with a different font size that the dialog must take on.
    QTest::newRow("administrator, 9 points") << true << u"9"_s;
    QTest::newRow("staff, 14 points") << false << u"14"_s;
}

void SettingsDialogTest::controls()
{
    QFETCH(bool, admin);
    QFETCH(QString, fontSize);

    Client c(admin);
    c.server.on(Folder + "ModiDocCapcity.php", Framed(Capacity));
    c.session.settings.set(FontSizeSetting, fontSize);
    // Hiding restricted tasks, set to "1" here, must show up as the second option being chosen.
    c.session.settings.set(HideRestrictedSetting, u"1"_s);
    SettingsDialog dialog(c.session);
    QCOMPARE(dialog.objectName(), u"SysSet"_s);
    QCOMPARE(dialog.windowTitle(), u"系统设置"_s);
    QCOMPARE(dialog.font().pointSize(), fontSize.toInt());

    const QStringList labels = LabelTexts(dialog);
    for (const QString& caption :
         {u"任务更新时间间隔(30-3000)："_s, u"只下载此天数以内任务（30-365）："_s, u"网络连接最长等待时间（10-60）："_s,
          u"日期格式-发起日期："_s, u"日期格式-计划开始日期："_s, u"日期格式-计划完成日期："_s,
          u"日期格式-实际完成日期："_s, u"日期格式-实际确认日期："_s, u"待执行任务提前提醒："_s,
          u"待确认任务提前提醒："_s, u"字体大小设置："_s, u"提醒次数："_s, u"号字体"_s})
        QVERIFY2(labels.contains(caption), qPrintable(caption));
    // The line edits are named after the setting index they show, so Text_i must hold
    // settings.text(i) for each index in this list.
    for (int i : {0, 1, 3, 4, 8, 10, 11, 13})
        QCOMPARE(dialog.findChild<QLineEdit*>(u"Text_%1"_s.arg(i))->text(), c.session.settings.text(i));
    QCOMPARE(dialog.findChild<QCheckBox*>(u"NoColours"_s)->text(), u"禁止用颜色区别不同任务"_s);
    QVERIFY(!dialog.findChild<QCheckBox*>(u"NoColours"_s)->isChecked());
    QCOMPARE(dialog.findChild<QRadioButton*>(u"Option_0"_s)->text(), u"不显示"_s);
    QCOMPARE(dialog.findChild<QRadioButton*>(u"Option_1"_s)->text(), u"显示无效状态"_s);
    QVERIFY(dialog.findChild<QRadioButton*>(u"Option_1"_s)->isChecked());
    QCOMPARE(dialog.findChild<QComboBox*>(u"FontSizes"_s)->currentText(), fontSize);
    QCOMPARE(dialog.findChild<QLabel*>(u"Capacity"_s)->text(), u"已用文档空间：1.50MB，最大容量：1024MB"_s);
    // Only an administrator gets the capacity button enabled.
    QCOMPARE(dialog.findChild<QPushButton*>(u"EB_3"_s)->isEnabled(), admin);

    // The whole dialog, every button in it, on a 1024x768 screen.
    dialog.resize(dialog.sizeHint());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The height limit of 740 leaves 28 of the screen's 768 pixels for what lies outside the
    // window.
    QVERIFY(dialog.frameGeometry().width() <= 1024 && dialog.frameGeometry().height() <= 740);
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    // Exactly five push buttons; each must be visible, lie wholly inside the dialog and be at
    // least as wide as its size hint, so no caption is clipped.
    QCOMPARE(buttons.size(), 5);
    for (const QPushButton* button : buttons) {
        QVERIFY(button->isVisible());
        QVERIFY(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint()), button->size())));
        QVERIFY(button->width() >= button->sizeHint().width());
    }
}

void SettingsDialogTest::saveAppliesAtOnce()
{
    Client c;
    c.server.on(Folder + "ModiDocCapcity.php", Framed(Capacity));
    c.session.settings.set(FontSizeSetting, u"9"_s);
    // The guard deletes through the QPointer, which is null once the window has gone, so the
    // delete is then harmless.
    QPointer<MainWindow> window = new MainWindow(c.session, false);
    const auto cleanup = qScopeGuard([&] { delete window; });
    QVERIFY(c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, iSTA, sR2, D1, D2, D3) VALUES (77, '季报', "
                              u"'0|7;1|42;2|7;', 0, '0', '2024-03-09', '2024-03-09', '2024-03-10 12:00:00')"_s));
    // taskSaved reloads the grid from the table just written, so the new row, its colour and its
    // reminder are in place before the dialog changes anything.
    window->logic().taskSaved();
    const GridModel& grid = window->logic().grid(0);
    QCOMPARE(grid.rowCount(), 1);
    QVERIFY(Coloured(grid, 0));
    // The reminder tag names task 77 before the save, to be compared with the empty tag after it.
    QCOMPARE(window->logic().reminders().tag, u"77|"_s);
    auto* tasks = window->findChild<GridView*>(u"MSF_0"_s);
    QCOMPARE(tasks->font().pointSize(), 9);
    // Another window's grid, open meanwhile, follows the font size too.
    window->findChild<QAction*>(u"mSet_10"_s)->trigger();
    QPointer<QWidget> updated;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == u"UpdatedTask"_s)
            updated = top;
    QVERIFY(updated);
    const auto closeUpdated = qScopeGuard([&] { delete updated; });
    auto* updatedGrid = updated->findChild<GridView*>(u"MSF"_s);
    QCOMPARE(updatedGrid->font().pointSize(), 9);

    // Cleared so that the comparison inside the steps sees only the range refusal.
    c.t.prompter.shown.clear();
    WhenOpen(u"SysSet"_s, [&](QDialog& dialog) {
        // Out of range: told, nothing kept, the dialog stays.
        auto* interval = dialog.findChild<QLineEdit*>(u"Text_0"_s);
        interval->clear();
        QTest::keyClicks(interval, u"20"_s);
        // 20 is under the interval's lower bound of 30, so the save is refused and nothing reaches
        // the parameter table.
        dialog.findChild<QPushButton*>(u"EB_2"_s)->click();
        QCOMPARE(c.t.prompter.shown, QStringList{u"下载间隔超范围！"_s});
        QVERIFY(dialog.isVisible());
        QCOMPARE(GetParam(c.t.db, u"下载间隔"_s), QString());

        interval->clear();
        QTest::keyClicks(interval, u"120"_s);
        auto* lead = dialog.findChild<QLineEdit*>(u"Text_10"_s);
        lead->clear();
        // A negative reminder lead is accepted by the save, unlike the out-of-range interval
        // above.
        QTest::keyClicks(lead, u"-1"_s);
        dialog.findChild<QCheckBox*>(u"NoColours"_s)->setChecked(true);
        dialog.findChild<QComboBox*>(u"FontSizes"_s)->setCurrentText(u"14"_s);
        dialog.findChild<QPushButton*>(u"EB_2"_s)->click();
        QVERIFY(!dialog.isVisible());
    });
    // Triggering the settings action blocks in the dialog's modal loop until the steps close it,
    // so the checks below run after the save.
    window->findChild<QAction*>(u"mSet_8"_s)->trigger();

    QCOMPARE(c.session.settings.text(DownloadIntervalSetting), u"120"_s);
    QCOMPARE(GetParam(c.t.db, u"禁止表格颜色"_s), u"1"_s);
    // The grid reference taken earlier is still the same model: one row, now without colour, while
    // both open grids take the 14-point font.
    QCOMPARE(grid.rowCount(), 1);
    QVERIFY(!Coloured(grid, 0));
    QCOMPARE(tasks->font().pointSize(), 14);
    QCOMPARE(updatedGrid->font().pointSize(), 14);
    // After this save the reminder tag is empty and the reminder timer no longer runs.
    QCOMPARE(window->logic().reminders().tag, QString());
    QVERIFY(!window->findChild<QTimer*>(u"TKRemin"_s)->isActive());
}

void SettingsDialogTest::columnChoice()
{
    Client c;
    c.server.on(Folder + "ModiDocCapcity.php", Framed(Capacity));
    QPointer<MainWindow> window = new MainWindow(c.session, false);
    const auto cleanup = qScopeGuard([&] { delete window; });
    const GridModel& grid = window->logic().grid(0);
    QVERIFY(grid.columnOfTitle(u"发起人"_s) >= 0);

    // The column choice offers the task grid's columns; without the first one saved, the
    // own page shows at once without it.
    WhenOpen(u"SysSet"_s, [&](QDialog& dialog) {
        // Registered inside the outer steps, before EB_0 opens the column chooser, so this poll is
        // already running when the chooser's own modal loop starts.
        WhenOpen(u"DispSet"_s, [](QDialog& chooser) {
            GridModel& columns = chooser.findChild<GridView*>(u"MSF"_s)->gridModel();
            // 17 rows, one per column the task grid offers, with the title in one column of the
            // chooser and the field name in another.
            QCOMPARE(columns.rowCount(), 17);
            QCOMPARE(columns.text(0, ColumnSettingsEditor::TitleColumn), u"发起人"_s);
            QCOMPARE(columns.text(16, ColumnSettingsEditor::FieldColumn), u"sR5"_s);
            // Every row but the first is marked; leaving the first title unmarked is what drops it
            // from the task grid.
            for (int row = 1; row < columns.rowCount(); ++row)
                columns.setText(row, ColumnSettingsEditor::MarkColumn, u"√"_s);
            // EB_0 in the chooser and then EB_0 in the settings dialog is the path whose result
            // the last checks read.
            chooser.findChild<QPushButton*>(u"EB_0"_s)->click();
        });
        dialog.findChild<QPushButton*>(u"EB_0"_s)->click();
    });
    window->findChild<QAction*>(u"mSet_8"_s)->trigger();

    QCOMPARE(grid.columnOfTitle(u"发起人"_s), -1);
    QVERIFY(grid.columnOfTitle(u"执行人"_s) >= 0);
}

QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
