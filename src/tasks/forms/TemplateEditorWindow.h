#pragma once

#include "tasks/TemplateEditor.h"

#include <QList>
#include <QWidget>

class QCalendarWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class Session;

// The template editor window: one routine-task schedule entry with its task template. Its
// rules live in TemplateEditor; the form lays out the fields and forwards every edit there.
class TemplateEditorWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TemplateEditorWindow(Session& session, QWidget* parent = nullptr);

    // One control per TemplateEditor field: QComboBox for the unit, category (editable) and
    // importance, QPlainTextEdit for the description, QLineEdit for the others.
    QList<QWidget*> TT;
    // Executors, confirmers and informed staff by name.
    QList<QPlainTextEdit*> Staff;
    // 0 save, 1 save and close, 2 close, 3 executors, 4 confirmers, 5 informed staff.
    QList<QPushButton*> EB;
    QToolButton* DTPButton = nullptr;
    QCalendarWidget* DTP = nullptr;

    TemplateEditor& editor() { return editor_; }
    // Loads a schedule entry for editing; false when it no longer exists.
    bool openEntry(int entryId);

Q_SIGNALS:
    // An entry or its template was written.
    void saved();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeField(int field);
    void edited(int field, const QString& text);
    void refresh();
    void chooseRole(TaskRole role);
    bool save();

    Session& session_;
    TemplateEditor editor_;
    bool refreshing_ = false;
};
