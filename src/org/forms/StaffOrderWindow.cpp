/*
 * Builds the member-ordering window: two single-selection grids over editor_'s department and
 * staff models, each with its own up and down buttons, plus one save button. Each button calls
 * StaffOrderEditor::moveSelected on its own model. The window itself keeps no order. orderSaved is
 * emitted only when editor_.save() returns true. editor_ is built in the initialiser list before
 * the body runs, so the models the views wrap already exist.
 */
#include "org/forms/StaffOrderWindow.h"

#include "base/Session.h"
#include "store/forms/ControlName.h"
#include "store/forms/FontSetting.h"
#include "store/forms/GridView.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StaffOrderWindow::StaffOrderWindow(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), editor_(session)
{
    setObjectName(u"StaffOrd"_s);
    setWindowTitle(u"成员排序"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    // Both grids take their object names from ControlName with numbers 0 and 1, so they stay
    // distinct. Single selection gives moveSelected exactly one row to move.
    const auto grid = [this](GridModel& model, int number) {
        auto* view = new GridView(model, this);
        view->setObjectName(ControlName(u"MSF"_s, number));
        view->horizontalHeader()->setStretchLastSection(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        return view;
    };
    departments_ = grid(editor_.departments(), 0);
    staff_ = grid(editor_.staff(), 1);

    const auto button = [this](int number, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(ControlName(u"EB"_s, number));
        return b;
    };
    QPushButton* deptUp = button(0, u"上移"_s);
    QPushButton* deptDown = button(1, u"下移"_s);
    QPushButton* save = button(2, u"保存"_s);
    QPushButton* staffUp = button(3, u"上移"_s);
    QPushButton* staffDown = button(4, u"下移"_s);
    // Up passes -1 and down passes 1. Each pair of buttons only ever touches its own model, so
    // moving a department never reorders staff.
    connect(deptUp, &QPushButton::clicked, this, [this] { StaffOrderEditor::moveSelected(editor_.departments(), -1); });
    connect(deptDown, &QPushButton::clicked, this, [this] { StaffOrderEditor::moveSelected(editor_.departments(), 1); });
    connect(staffUp, &QPushButton::clicked, this, [this] { StaffOrderEditor::moveSelected(editor_.staff(), -1); });
    connect(staffDown, &QPushButton::clicked, this, [this] { StaffOrderEditor::moveSelected(editor_.staff(), 1); });
    // A failed save emits nothing, so listeners rebuild only after editor_.save() reports success.
    connect(save, &QPushButton::clicked, this, [this] {
        if (editor_.save())
            Q_EMIT orderSaved();
    });

    auto* hint = new QLabel(StaffOrderEditor::hint(), this);
    hint->setObjectName(u"Label1"_s);
    auto* layout = new QGridLayout(this);
    layout->addWidget(hint, 0, 0, 1, 2);
    const auto column = [&](QPushButton* up, QPushButton* down) {
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(up);
        buttons->addWidget(down);
        buttons->addStretch();
        return buttons;
    };
    layout->addLayout(column(deptUp, deptDown), 1, 0);
    layout->addWidget(departments_, 1, 1);
    layout->addLayout(column(staffUp, staffDown), 2, 0);
    layout->addWidget(staff_, 2, 1);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(save);
    layout->addLayout(saveRow, 3, 0, 1, 2);
    // The spare height is split 1 to 2, so the staff grid grows twice as fast as the department
    // grid. Only column 1, which holds the grids, takes spare width, so the button column stays
    // narrow.
    layout->setRowStretch(1, 1);
    layout->setRowStretch(2, 2);
    layout->setColumnStretch(1, 1);
    ApplyFontSetting(*this, session.settings);
    resize(520, 600);
}
