/*
 * Tests CopyPasteMenu on line edits, password line edits and plain text boxes. install gives a box
 * a custom context menu "mmCopy" with a copy action "mCopy_0" and a paste action "mCopy_1".
 * Whether each action is enabled depends on the box's kind, its text and whether it is read-only.
 * Triggering an action moves text between the box and the clipboard. init puts known text on the
 * clipboard before each test, so an unchanged clipboard shows that nothing was copied.
 */
#include "store/forms/CopyPasteMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A box of the kind named ("line", "password", "text") holding text, with from..from+length
// selected (the cursor at from when length is 0).
std::unique_ptr<QWidget> Box(const QString& kind, const QString& text, int from, int length, bool readOnly = false)
{
    // The cursor is first placed at `from`, then moved to from+length with KeepAnchor, so exactly
    // that range is selected.
    if (kind == u"text") {
        auto box = std::make_unique<QPlainTextEdit>(text);
        box->setReadOnly(readOnly);
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(from + length, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        return box;
    }
    auto box = std::make_unique<QLineEdit>(text);
    box->setReadOnly(readOnly);
    box->setEchoMode(kind == u"password" ? QLineEdit::Password : QLineEdit::Normal);
    // With length 0 this leaves the cursor at `from` with nothing selected.
    box->setSelection(from, length);
    return box;
}

// Anything that is not a QLineEdit is taken as a QPlainTextEdit, the only other kind Box makes.
QString TextOf(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    return static_cast<QPlainTextEdit*>(box)->toPlainText();
}

}  // namespace

class CopyPasteMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QApplication::clipboard()->setText(u"剪贴板"_s); }

    void copy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("clipboard");
        // Without a selection the whole text is copied. A password box or an empty box has copy
        // disabled, and the clipboard keeps "剪贴板".
        QTest::newRow("no selection copies the whole line") << u"line"_s << u"甲乙丙"_s << 1 << 0 << true << u"甲乙丙"_s;
        QTest::newRow("a selection copies only itself") << u"line"_s << u"甲乙丙"_s << 1 << 1 << true << u"乙"_s;
        QTest::newRow("no selection copies every line")
            << u"text"_s << u"第一行\n第二行"_s << 0 << 0 << true << u"第一行\n第二行"_s;
        // From 2, length 3 covers "行", the line break and "第" of "第一行\n第二行".
        QTest::newRow("a selection over two lines keeps its line break")
            << u"text"_s << u"第一行\n第二行"_s << 2 << 3 << true << u"行\n第"_s;
        QTest::newRow("a password never leaves its box") << u"password"_s << u"secret"_s << 0 << 0 << false
                                                         << u"剪贴板"_s;
        QTest::newRow("an empty box has nothing to copy") << u"line"_s << QString() << 0 << 0 << false << u"剪贴板"_s;
    }

    void copy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(bool, offered);
        QFETCH(QString, clipboard);
        QWidget window;
        CopyPasteMenu menu(&window);
        const std::unique_ptr<QWidget> box = Box(kind, text, from, length);
        menu.install(box.get());

        QMenu* popup = menu.menuFor(box.get());
        QCOMPARE(popup->objectName(), u"mmCopy"_s);
        QAction* copyItem = popup->findChild<QAction*>(u"mCopy_0"_s);
        QCOMPARE(copyItem->text(), u"复制"_s);
        QCOMPARE(copyItem->isEnabled(), offered);
        // QAction::trigger does nothing on a disabled action, so the disabled rows expect the old
        // clipboard text.
        copyItem->trigger();
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        // install switches the box to a custom context menu so that the menu replaces the box's
        // own.
        QCOMPARE(box->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void paste_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("result");
        // In "甲乙丙" the range 1..2 is "乙", which is replaced by "剪贴板". With the cursor at 3, the
        // end of the text, the paste is appended.
        QTest::newRow("the selection is replaced") << u"line"_s << false << 1 << 1 << u"甲剪贴板丙"_s;
        QTest::newRow("without a selection it goes in at the cursor") << u"text"_s << false << 3 << 0
                                                                      << u"甲乙丙剪贴板"_s;
        QTest::newRow("a read-only line is left alone") << u"line"_s << true << 1 << 1 << u"甲乙丙"_s;
        QTest::newRow("a read-only text box is left alone") << u"text"_s << true << 0 << 3 << u"甲乙丙"_s;
    }

    void paste()
    {
        QFETCH(QString, kind);
        QFETCH(bool, readOnly);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, result);
        QWidget window;
        CopyPasteMenu menu(&window);
        const std::unique_ptr<QWidget> box = Box(kind, u"甲乙丙"_s, from, length, readOnly);
        // The task editor learns of a user's edit from this signal.
        auto* line = qobject_cast<QLineEdit*>(box.get());
        // Line edits report user edits with textEdited and plain text boxes with textChanged.
        // Taking the signal as a QMetaMethod lets one spy watch either.
        QSignalSpy edited(line ? static_cast<QObject*>(line) : box.get(),
                          line ? QMetaMethod::fromSignal(&QLineEdit::textEdited)
                               : QMetaMethod::fromSignal(&QPlainTextEdit::textChanged));

        QAction* pasteItem = menu.menuFor(box.get())->findChild<QAction*>(u"mCopy_1"_s);
        QCOMPARE(pasteItem->text(), u"粘贴"_s);
        QCOMPARE(pasteItem->isEnabled(), !readOnly);
        pasteItem->trigger();
        QCOMPARE(TextOf(box.get()), result);
        // An editable box must emit its signal on paste, and a read-only one must emit nothing and
        // keep its text.
        QCOMPARE(edited.isEmpty(), readOnly);
    }
};

// QTEST_MAIN rather than the GUI-less form, because the test builds widgets and uses the
// clipboard.
QTEST_MAIN(CopyPasteMenuTest)
#include "CopyPasteMenuTest.moc"
