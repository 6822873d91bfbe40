/*
 * One popup menu serves every text box that a window installs it on. A right click records the box
 * in box_ and enables each item for that box's current state. It then pops the menu at the click,
 * and the items act on the recorded box. copy and paste are static and take the box as an
 * argument, so they also work without the menu. A widget other than QLineEdit or QPlainTextEdit
 * gives no text and takes no paste.
 */
#include "store/forms/CopyPasteMenu.h"

#include "store/forms/ControlName.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace {

// Gives the selection if there is one, else the whole text. Any other widget type gives empty
// text, which leaves 复制 disabled.
QString TextToCopy(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        // A password never leaves its box.
        if (line->echoMode() != QLineEdit::Normal)
            return {};
        return line->hasSelectedText() ? line->selectedText() : line->text();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(box)) {
        const QTextCursor cursor = text->textCursor();
        return cursor.hasSelection() ? cursor.selection().toPlainText() : text->toPlainText();
    }
    return {};
}

// Only an enabled, writable line box or plain-text box takes a paste.
bool Editable(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return !line->isReadOnly() && line->isEnabled();
    if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        return !text->isReadOnly() && text->isEnabled();
    return false;
}

}  // namespace

CopyPasteMenu::CopyPasteMenu(QWidget* window)
    : QObject(window), menu_(new QMenu(u"复制粘贴"_s, window))
{
    menu_->setObjectName(u"mmCopy"_s);
    copyItem_ = menu_->addAction(u"复制"_s);
    copyItem_->setObjectName(ControlName(u"mCopy"_s, 0));
    pasteItem_ = menu_->addAction(u"粘贴"_s);
    pasteItem_->setObjectName(ControlName(u"mCopy"_s, 1));
    // box_ is a QPointer, so a box destroyed while the menu is open reads as null. qobject_cast of
    // null is null, so copy and paste then do nothing.
    connect(copyItem_, &QAction::triggered, this, [this] { copy(box_); });
    connect(pasteItem_, &QAction::triggered, this, [this] { paste(box_); });
}

void CopyPasteMenu::install(QWidget* box)
{
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    // box is captured by value, and Qt drops the connection when either box or this is destroyed.
    connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& pos) {
        // A scroll area reports the position in its viewport.
        const auto* area = qobject_cast<QAbstractScrollArea*>(box);
        menuFor(box)->popup(area ? area->viewport()->mapToGlobal(pos) : box->mapToGlobal(pos));
    });
}

QMenu* CopyPasteMenu::menuFor(QWidget* box)
{
    box_ = box;
    // A popup does not inherit the font its window was given.
    menu_->setFont(box->window()->font());
    // Enabling is decided anew at each popup, from this box's text and the clipboard as they are
    // now.
    copyItem_->setEnabled(!TextToCopy(box).isEmpty());
    pasteItem_->setEnabled(Editable(box) && !QGuiApplication::clipboard()->text().isEmpty());
    return menu_;
}

void CopyPasteMenu::copy(QWidget* box)
{
    const QString text = TextToCopy(box);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void CopyPasteMenu::paste(QWidget* box)
{
    // Checked again here because paste may be called without the menu.
    if (!Editable(box))
        return;
    // The boxes' own paste, so their edit signals tell the window.
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->paste();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        text->paste();
}
