/*
 * Builds the settings dialog over a SettingsEditor, which holds every value and rule. Each control
 * writes its text straight back into the editor as it changes, so the dialog keeps nothing but
 * widgets. The constructor makes one form row per setting index, then the buttons and the capacity
 * label, and loads the capacity last. Saving goes through the editor: only a successful save emits
 * settingsChanged and closes the dialog. An accepted column chooser also emits settingsChanged.
 */
#include "ui/forms/SettingsDialog.h"

#include "base/Session.h"
#include "store/forms/ColumnChooser.h"
#include "store/forms/ControlName.h"
#include "store/forms/FontSetting.h"
#include "tasks/TaskRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SettingsDialog::SettingsDialog(Session& session, QWidget* parent)
    : QDialog(parent), session_(session), editor_(session)
{
    setObjectName(u"SysSet"_s);
    setWindowTitle(u"系统设置"_s);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // One row per index from 0 to SettingCount - 1. The NoGridColoursSetting check box carries its
    // own caption, so its row gets an empty label and the caption is not shown twice.
    for (int i = 0; i < SettingCount; ++i) {
        QWidget* editor = createEditor(i);
        if (i == NoGridColoursSetting)
            form->addRow(QString(), editor);
        else
            form->addRow(SettingsEditor::caption(i), editor);
    }

    capacity_ = new QLabel(this);
    capacity_->setObjectName(u"Capacity"_s);

    auto* buttons = new QHBoxLayout;
    // Each button is named ControlName("EB", number), giving EB(0) to EB(3). Auto-default is off
    // so that focusing a button does not make it the default button pressed by Enter.
    const auto button = [&](int number, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(ControlName(u"EB"_s, number));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* columns = button(0, u"任务列表显示设置"_s);
    QPushButton* clear = button(1, u"清除冗余文档"_s);
    QPushButton* saveButton = button(2, u"保存"_s);
    QPushButton* capacity = button(3, u"修改文档容量"_s);
    auto* cancel = new QPushButton(u"取消"_s, this);
    cancel->setObjectName(u"Cancel"_s);
    cancel->setAutoDefault(false);
    // The capacity button stays visible but is disabled unless the editor allows a change.
    capacity->setEnabled(editor_.mayChangeCapacity());
    connect(columns, &QPushButton::clicked, this, &SettingsDialog::chooseColumns);
    connect(clear, &QPushButton::clicked, this, [this] { editor_.clearDocuments(); });
    connect(saveButton, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(capacity, &QPushButton::clicked, this, &SettingsDialog::changeCapacity);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton* b : {columns, clear, capacity})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addWidget(capacity_);
    layout->addLayout(buttons);
    ApplyFontSetting(*this, session.settings);

    // The capacity is loaded only after the layout exists; changeCapacity later refreshes the same
    // label from the editor.
    editor_.loadCapacity();
    capacity_->setText(editor_.capacityText());
}

// Builds one setting's control from the editor's current text. It returns either the bare control
// or a margin-free row holding it with its unit label. Every control is connected only after its
// initial state is set, so building the dialog writes nothing back into the editor.
QWidget* SettingsDialog::createEditor(int index)
{
    const QString text = editor_.text(index);
    QWidget* control = nullptr;
    if (index == NoGridColoursSetting) {
        noColours_ = new QCheckBox(SettingsEditor::caption(index), this);
        noColours_->setObjectName(u"NoColours"_s);
        // The text's leading number decides the state: "2" or "1" checks the box and "0" leaves it
        // clear. Toggling writes back "1" or "0".
        noColours_->setChecked(LeadingNumber(text) != 0);
        connect(noColours_, &QCheckBox::toggled, this,
                [this, index](bool on) { editor_.setText(index, on ? u"1"_s : u"0"_s); });
        return noColours_;
    }
    if (index == HideRestrictedSetting) {
        auto* row = new QWidget(this);
        auto* options = new QHBoxLayout(row);
        options->setContentsMargins(0, 0, 0, 0);
        const QStringList& captions = SettingsEditor::restrictedOptions();
        // One radio button per caption; the one whose position equals the text's leading number
        // starts checked, so text "1" checks Option_1. Only the button turning on writes its
        // position, so the button turned off in the same exclusive group writes nothing.
        for (int option = 0; option < captions.size(); ++option) {
            auto* radio = new QRadioButton(captions.at(option), row);
            radio->setObjectName(ControlName(u"Option"_s, option));
            radio->setChecked(int(LeadingNumber(text)) == option);
            connect(radio, &QRadioButton::toggled, this, [this, index, option](bool on) {
                if (on)
                    editor_.setText(index, QString::number(option));
            });
            options->addWidget(radio);
            restrictedOptions_ << radio;
        }
        options->addStretch();
        return row;
    }
    if (index == FontSizeSetting) {
        fontSizes_ = new QComboBox(this);
        fontSizes_->setObjectName(u"FontSizes"_s);
        fontSizes_->addItems(editor_.fontSizes());
        // If the trimmed text matches no listed size, the box keeps the first item it was filled
        // with.
        fontSizes_->setCurrentText(text.trimmed());
        connect(fontSizes_, &QComboBox::currentTextChanged, this,
                [this, index](const QString& size) { editor_.setText(index, size); });
        control = fontSizes_;
    } else {
        auto* box = new QLineEdit(text, this);
        box->setObjectName(ControlName(u"Text"_s, index));
        // Wide enough for about fourteen average characters.
        box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 14);
        connect(box, &QLineEdit::textChanged, this,
                [this, index](const QString& edited) { editor_.setText(index, edited); });
        control = box;
    }
    // Settings without a unit return the bare control.
    const QString unit = SettingsEditor::unit(index);
    if (unit.isEmpty())
        return control;
    auto* row = new QWidget(this);
    auto* withUnit = new QHBoxLayout(row);
    withUnit->setContentsMargins(0, 0, 0, 0);
    withUnit->addWidget(control);
    withUnit->addWidget(new QLabel(unit, row));
    withUnit->addStretch();
    return row;
}

void SettingsDialog::chooseColumns()
{
    // Only an accepted chooser emits settingsChanged; a cancelled one changes nothing here.
    ColumnChooser chooser(session_.db, MyMissionKey, MyMissionColumns(), this);
    if (chooser.exec() == QDialog::Accepted)
        Q_EMIT settingsChanged();
}

void SettingsDialog::changeCapacity()
{
    editor_.changeCapacity();
    capacity_->setText(editor_.capacityText());
}

void SettingsDialog::save()
{
    // A failed save leaves the dialog open with the values as typed and emits nothing.
    if (!editor_.save())
        return;
    Q_EMIT settingsChanged();
    accept();
}
