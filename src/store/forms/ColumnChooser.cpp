#include "store/forms/ColumnChooser.h"

#include "store/forms/ControlName.h"
#include "store/forms/GridView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ColumnChooser::ColumnChooser(LocalDatabase& db, const QString& key, const QString& availableColumns,
                 QWidget* parent)
    : QDialog(parent), db_(db)
{
    setObjectName(u"DispSet"_s);
    setWindowTitle(u"显示设置"_s);
    editor_.ShowColumnSettings(db_, key, availableColumns);

    MSF = new GridView(editor_.grid(), this);
    MSF->setObjectName(u"MSF"_s);
    MSF->setSelectionMode(QAbstractItemView::SingleSelection);
    MSF->resizeColumnsToContents();
    MSF->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QHBoxLayout;
    const QStringList texts = {u"保存"_s, u"关闭"_s, u"上移"_s, u"下移"_s};
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QPushButton(texts.at(i), this);
        button->setObjectName(ControlName(u"EB"_s, i));
        button->setAutoDefault(false);
        buttons->addWidget(button);
        EB.append(button);
    }
    connect(EB.at(0), &QPushButton::clicked, this, &ColumnChooser::save);
    connect(EB.at(1), &QPushButton::clicked, this, &QDialog::reject);
    connect(EB.at(2), &QPushButton::clicked, this, [this] { editor_.moveUp(); });
    connect(EB.at(3), &QPushButton::clicked, this, [this] { editor_.moveDown(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MSF);
    layout->addLayout(buttons);
    resize(420, 480);
}

void ColumnChooser::save()
{
    // On a failed write the window stays open, so the choice is not lost.
    if (editor_.save(db_))
        accept();
}
