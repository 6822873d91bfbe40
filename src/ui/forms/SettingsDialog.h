#pragma once

#include "ui/SettingsEditor.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class Session;

// The settings dialog: the fourteen settings (boxes "Text_<index>", the check box
// "NoColours", the options "Option_0"/"Option_1", the list "FontSizes"), the server's
// document space ("Capacity") and the buttons EB(0) columns of the task grid, EB(1) clean-up
// of the server's documents, EB(2) save and EB(3) capacity. Its rules live in SettingsEditor.
class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(Session& session, QWidget* parent = nullptr);

Q_SIGNALS:
    // Saved, or the task grid's columns chosen: what shows them is to follow.
    void settingsChanged();

private:
    QWidget* createEditor(int index);
    void chooseColumns();
    void changeCapacity();
    void save();

    Session& session_;
    SettingsEditor editor_;
    QCheckBox* noColours_ = nullptr;
    QList<QRadioButton*> restrictedOptions_;
    QComboBox* fontSizes_ = nullptr;
    QLabel* capacity_ = nullptr;
};
