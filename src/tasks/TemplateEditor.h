#pragma once

#include "tasks/TaskRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

class Session;

// The rules of the template editor TemplateEditorWindow: one schedule entry with its task template as
// texts, the participants by role, the due-time check, the save into 模板 and the user's
// schedule table, and the question on closing with unsaved changes.
class TemplateEditor {
public:
    enum Field {
        TitleField, PeriodField, UnitField, DueField, DescriptionField, CategoryField, ImportanceField,
        DelayField, DurationField
    };
    static constexpr int FieldCount = DurationField + 1;
    enum class SaveResult { Refused, Unchanged, Saved };

    // The column each field is loaded from and saved to.
    static QString fieldColumn(int field);
    static QString fieldLabel(int field);
    static const QStringList& unitItems();

    explicit TemplateEditor(Session& session);

    // An empty entry with the defaults; category and importance keep what their lists show.
    void newEntry();
    // Loads schedule entry entryId and its template. False, nothing changed, when the entry
    // is gone.
    bool open(int entryId);

    int entryId() const { return entryId_; }
    int templateId() const { return templateId_; }
    QString caption() const;
    QString text(int field) const { return text_.at(field); }
    bool isDirty() const { return dirty_; }

    void edit(int field, const QString& text);
    // The check when the user leaves the due-time box after editing it: a readable text is
    // rewritten in full form, anything else is reported and left as typed.
    bool checkDueText();
    void pickDueDate(const QDate& date);
    // What the date picker starts from: the due time, today when the text is unreadable.
    QDate pickerStart() const;

    QString roleIds(TaskRole role) const;
    // The participants' names, one per line.
    QString roleNames(TaskRole role) const;
    // The staff picker's answer for executors, confirmers or informed staff; "0", empty or the
    // current list change nothing.
    bool applyRoleChoice(TaskRole role, const QString& ids);

    SaveResult save();
    // Asks about unsaved changes; true when the editor may close (saved or discarded).
    bool resolveClose();

private:
    QDateTime dueTime() const;

    Session& session_;
    int entryId_ = 0;
    int templateId_ = 0;
    bool dirty_ = false;
    bool dueEdited_ = false;
    std::array<QString, FieldCount> text_;
    std::array<QString, 4> roles_;  // indexed like TaskRole; the originator is never chosen
};
