/*
 * A dialog for choosing and ordering a grid's columns. The editor loads the settings stored for
 * key, and the view shows the editor's grid. Two buttons move the current row up or down in the
 * editor. 保存 writes through the editor and closes the dialog only if the write succeeds; 关闭
 * rejects it.
 */
#include "store/forms/ColumnChooser.h"

#include "store/forms/ControlName.h"
#include "store/forms/GridView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ColumnChooser::ColumnChooser(LocalDatabase& db, const QString& key, const QString& availableColumns, QWidget* parent)
    : QDialog(parent), db_(db)
{
    setObjectName(u"DispSet"_s);
    setWindowTitle(u"显示设置"_s);
    // The editor is filled before the view exists, so the view's first column fitting measures the
    // loaded rows.
    editor_.ShowColumnSettings(db_, key, availableColumns);

    grid_ = new GridView(editor_.grid(), this);
    grid_->setObjectName(u"MSF"_s);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](int number, const QString& text, auto&& clicked) {
        auto* b = new QPushButton(text, this);
        // ControlName names the buttons EB_0 to EB_3, and each button is found by that name.
        b->setObjectName(ControlName(u"EB"_s, number));
        // No button becomes the default on focus, so Enter pressed in the dialog clicks none of
        // them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, clicked);
    };
    button(0, u"保存"_s, [this] { save(); });
    button(1, u"关闭"_s, [this] { reject(); });
    button(2, u"上移"_s, [this] { editor_.moveUp(); });
    button(3, u"下移"_s, [this] { editor_.moveDown(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    resize(420, 480);
}

void ColumnChooser::save()
{
    // On a failed write the window stays open, so the choice is not lost.
    if (editor_.save(db_))
        accept();
}
