/*
 * Tests for the node-drag rules. HoldToDrag decides from a press, an optional release and the
 * buttons still held when the hold time ends whether a drag starts. AcceptsDrop decides drop
 * targets from node keys, a folder prefix letter and a parent lookup. NodeId takes the number out
 * of a key. The last slot shows a real DragTree starting and stopping its hold timer under mouse
 * events.
 */
#include "base/NodeDrag.h"
#include "store/forms/DragTree.h"

#include <QApplication>
#include <QHash>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestNodeDrag : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdDecidesTheDrag_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("mayDrag");
        QTest::addColumn<bool>("releasedFirst");
        QTest::addColumn<int>("heldWhenElapsed");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<bool>("drags");
        // press() returns whether the hold should be timed, which happens only for the left button
        // when dragging is allowed; holdElapsed() then starts the drag only if the left button is
        // still down.
        QTest::newRow("held by an administrator") << int(Qt::LeftButton) << true << false << int(Qt::LeftButton) << true
                                                  << true;
        QTest::newRow("a quick click") << int(Qt::LeftButton) << true << true << int(Qt::NoButton) << true << false;
        // Without a release() call, buttons reading NoButton when the hold ends still stop the
        // drag.
        QTest::newRow("button up unnoticed") << int(Qt::LeftButton) << true << false << int(Qt::NoButton) << true
                                             << false;
        QTest::newRow("not an administrator") << int(Qt::LeftButton) << false << false << int(Qt::LeftButton)
                                              << false << false;
        QTest::newRow("right button") << int(Qt::RightButton) << true << false << int(Qt::RightButton) << false
                                      << false;
    }

    void holdDecidesTheDrag()
    {
        QFETCH(int, button);
        QFETCH(bool, mayDrag);
        QFETCH(bool, releasedFirst);
        QFETCH(int, heldWhenElapsed);
        QFETCH(bool, timed);
        QFETCH(bool, drags);

        HoldToDrag hold;
        QCOMPARE(hold.press(Qt::MouseButton(button), mayDrag), timed);
        if (releasedFirst)
            hold.release();
        QCOMPARE(hold.holdElapsed(Qt::MouseButtons(heldWhenElapsed)), drags);
        QCOMPARE(hold.dragging(), drags);
        // finish() ends any drag, whatever the row set up.
        hold.finish();
        QVERIFY(!hold.dragging());
    }

    void dropTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("staff onto another department") << u"E3"_s << u"S7"_s << true;
        QTest::newRow("department onto a sibling") << u"E3"_s << u"E2"_s << true;
        QTest::newRow("department onto the company") << u"E0"_s << u"E4"_s << true;
        QTest::newRow("onto itself") << u"E2"_s << u"E2"_s << false;
        QTest::newRow("onto its child") << u"E4"_s << u"E2"_s << false;
        QTest::newRow("onto its grandchild") << u"E5"_s << u"E2"_s << false;
        QTest::newRow("onto a staff node") << u"S7"_s << u"E3"_s << false;
        QTest::newRow("onto a staff member's second node") << u"E4_2"_s << u"S9"_s << false;
        QTest::newRow("onto nothing") << QString() << u"E3"_s << false;
    }

    void dropTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, dragged);
        QFETCH(bool, accepted);

        // E0 > E2 > E4 > E5, E0 > E3 > S7, E4 > E4_2
        const QHash<QString, QString> parents{{u"E2"_s, u"E0"_s}, {u"E3"_s, u"E0"_s}, {u"E4"_s, u"E2"_s},
                                              {u"E5"_s, u"E4"_s}, {u"S7"_s, u"E3"_s}, {u"E4_2"_s, u"E4"_s}};
        // Roots and unknown keys give an empty parent, which ends the walk up the tree.
        const auto parentOf = [&](const QString& key) { return parents.value(key); };
        // A target must carry the folder prefix and must not be the dragged node or any descendant
        // of it; "E4_2" is refused even though it starts with E.
        QCOMPARE(AcceptsDrop(target, dragged, u'E', parentOf), accepted);
    }

    void foldersTakeDropsInTheLibrary()
    {
        const QHash<QString, QString> parents{{u"C1"_s, u"C0"_s}, {u"D9"_s, u"C1"_s}, {u"C2"_s, u"C1"_s}};
        const auto parentOf = [&](const QString& key) { return parents.value(key); };
        // With prefix 'C', document D9 may go into root folder C0, but a folder cannot go into its
        // own child, a D key is no target and an E key is outside the library.
        QVERIFY(AcceptsDrop(u"C0"_s, u"D9"_s, u'C', parentOf));
        QVERIFY(!AcceptsDrop(u"C2"_s, u"C1"_s, u'C', parentOf));
        QVERIFY(!AcceptsDrop(u"D9"_s, u"C2"_s, u'C', parentOf));
        QVERIFY(!AcceptsDrop(u"E1"_s, u"C2"_s, u'C', parentOf));
    }

    void nodeIds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("id");
        // The number after the prefix is returned and a "_2" suffix is ignored; a key with no
        // digits, or digits too large for an int, gives 0.
        QTest::newRow("department") << u"E12"_s << 12;
        QTest::newRow("staff member's second node") << u"E12_2"_s << 12;
        QTest::newRow("no number") << u"C"_s << 0;
        QTest::newRow("too large") << u"E99999999999"_s << 0;
    }

    void nodeIds()
    {
        QFETCH(QString, key);
        QFETCH(int, id);
        QCOMPARE(NodeId(key), id);
    }

    void treeTimesTheHoldOnlyWhenAllowed()
    {
        DragTree tree;
        bool administrator = false;
        // The callback is read on each press, so changing administrator between presses takes
        // effect.
        tree.setMayDrag([&] { return administrator; });
        auto* item = new QTreeWidgetItem(&tree, {u"销售部"_s});
        item->setData(0, Qt::UserRole, u"E1"_s);
        tree.resize(200, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // The timer is found by its object name, so that name must stay "DragTimer".
        auto* timer = tree.findChild<QTimer*>(u"DragTimer"_s);
        QVERIFY(timer);
        QCOMPARE(timer->interval(), DragHoldMs);
        const QPoint onNode = tree.visualItemRect(item).center();

        // A press while dragging is not allowed must not start the timer.
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, onNode);
        QVERIFY(!timer->isActive());
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, onNode);

        administrator = true;
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, onNode);
        QVERIFY(timer->isActive());
        // Releasing before the hold time ends stops the timer.
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, onNode);
        QVERIFY(!timer->isActive());

        // A press on empty viewport space below the only item does not start the timer.
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, QPoint(150, 190));
        QVERIFY(!timer->isActive());
    }
};

QTEST_MAIN(TestNodeDrag)
#include "NodeDragTest.moc"
