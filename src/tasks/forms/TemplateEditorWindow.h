#pragma once

#include "tasks/TemplateEditor.h"

#include <QList>
#include <QWidget>

#include <array>

class QCalendarWidget;
class QPlainTextEdit;
class QToolButton;
class Session;

// The template editor window: one routine-task schedule entry with its task template. Its
// rules live in TemplateEditor; the form lays out the fields and forwards every edit there.
class TemplateEditorWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TemplateEditorWindow(Session& session, QWidget* parent = nullptr);

    TemplateEditor& editor() { return editor_; }
    // Loads a schedule entry for editing; false when it no longer exists.
    bool openEntry(int entryId);

Q_SIGNALS:
    // An entry or its template was written.
    void saved();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* createDuePicker();
    void layOut(QToolButton* duePickerButton);
    QWidget* makeField(int field);
    void edited(int field, const QString& text);
    void refresh();
    void chooseRole(TaskRole role);
    bool save();

    Session& session_;
    TemplateEditor editor_;
    bool refreshing_ = false;
    // One control per TemplateEditor::Field ("TT_n"): QComboBox for the unit, category
    // (editable) and importance, QPlainTextEdit for the description, QLineEdit for the others.
    std::array<QWidget*, TemplateEditor::FieldCount> fields_{};
    // Executors, confirmers and informed staff by name ("Staff_0".."Staff_2").
    std::array<QPlainTextEdit*, 3> staffNames_{};
    QCalendarWidget* datePicker_ = nullptr;
};
