#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

// The popup "复制粘贴" (mmCopy) a window gives its text boxes in place of the toolkit's own.
// "复制" copies the selection, or the whole text when nothing is selected; "粘贴" replaces
// the selection with the clipboard's text and is offered only where the box may be edited.
class CopyPasteMenu final : public QObject {
    Q_OBJECT
public:
    explicit CopyPasteMenu(QWidget* window);

    // A QLineEdit or a QPlainTextEdit.
    void install(QWidget* box);
    // The menu as it pops up over box, its items enabled for it.
    QMenu* menuFor(QWidget* box);

    static void copy(QWidget* box);
    static void paste(QWidget* box);

private:
    QMenu* menu_;
    QAction* copyItem_;
    QAction* pasteItem_;
    QPointer<QWidget> box_;
};
