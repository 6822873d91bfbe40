/*
 * Tests CompactLocalDatabase on the session's store and CompactDatabase on any file. A successful
 * compaction shrinks the file and leaves the earlier contents in a "backup" file in the same
 * folder, without temporary files left behind. Messages go to the prompter and progress captions
 * to the progress recorder. Compacting a missing file only shows a message. On a failed compaction
 * the original data stays, and the store's connection stays open and usable whether compaction
 * succeeds or fails.
 */
#include "StoreFixture.h"
#include "TestSession.h"

#include "store/Compact.h"

#include <QFileInfo>
#include <QtTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rows with long texts, most of them deleted again, so the file has room to shrink.
void fillAndThin(LocalDatabase& db, int kept)
{
    // Inserts 400 rows of 500 characters in one transaction, then deletes every id above `kept`.
    // The TRUNCATE checkpoint writes the log back into the main file, so its size counts the freed
    // pages before compaction.
    Transaction transaction(db);
    for (int id = 1; id <= 400; ++id)
        QVERIFY(db.insertRow(u"TK"_s, {{u"nID"_s, id}, {u"sTCON"_s, QString(500, u'任')}}));
    QVERIFY(db.ExecuteSql(u"DELETE FROM TK WHERE nID > ?"_s, {kept}));
    QVERIFY(transaction.commit());
    QVERIFY(db.ExecuteSql(u"PRAGMA wal_checkpoint(TRUNCATE)"_s));
}

int countOnFile(const QString& file)
{
    return QueryFile(file, u"SELECT COUNT(*) FROM TK"_s).toInt();
}

}  // namespace

class TestCompact : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void compactsAndKeepsBackup()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        fillAndThin(db, 50);
        const qint64 before = QFileInfo(db.filePath()).size();

        QVERIFY(CompactLocalDatabase(db));
        QVERIFY(s.prompter.shown.isEmpty());
        QCOMPARE(s.progress.captions, QStringList{u"开始压缩数据库……"_s});
        QCOMPARE(s.progress.closes, 1);
        // With 50 of 400 rows left, compaction must at least halve the file; the message shows the
        // size reached.
        QVERIFY2(QFileInfo(db.filePath()).size() < before / 2,
                 qPrintable(QString::number(QFileInfo(db.filePath()).size())));
        QCOMPARE(FileMode(db.filePath()), 0600u);

        // The backup lies in the data folder with the same private mode. It must hold the 50 rows,
        // and no "backup." or "DATA.MDB.compact" files may remain.
        const QString backup = QDir(s.dir.path()).filePath(u"backup"_s);
        QCOMPARE(FileMode(backup), 0600u);
        QCOMPARE(countOnFile(backup), 50);
        QCOMPARE(FilesStartingWith(s.dir.path(), u"backup."_s), QStringList());
        QCOMPARE(FilesStartingWith(s.dir.path(), u"DATA.MDB.compact"_s), QStringList());

        // Still the store's connection, and the next compaction replaces the backup.
        QVERIFY(db.isOpen());
        QVERIFY(db.insertRow(u"TK"_s, {{u"nID"_s, 999}}));
        QVERIFY(CompactLocalDatabase(db));
        // The second run must overwrite the backup, which now holds the 51st row.
        QCOMPARE(countOnFile(backup), 51);
        QCOMPARE(db.CountRecords(u"TK"_s), 51);
    }

    void compactsAnotherFileWithoutTouchingTheStore()
    {
        TestSession s;
        QTemporaryDir other;
        const QString file = other.filePath(u"other.db"_s);
        QVERIFY(RunOnFile(file, {u"CREATE TABLE TK (nID INTEGER)"_s, u"INSERT INTO TK VALUES (1)"_s}));
        // The backup goes beside the compacted file, in its own folder, not into the store's
        // folder.
        QVERIFY(CompactDatabase(s.db, file, true));
        QCOMPARE(countOnFile(file), 1);
        QCOMPARE(countOnFile(other.filePath(u"backup"_s)), 1);
        QVERIFY(!QFileInfo::exists(QDir(s.dir.path()).filePath(u"backup"_s)));
        QVERIFY(s.db.isOpen());
    }

    void missingFileOnlyTellsTheUser()
    {
        Store store;
        // A fresh Store has no database file. Each call shows one message, opens no progress
        // caption and creates nothing in the folder.
        QVERIFY(!CompactDatabase(store.db, store.path(), true));
        QVERIFY(!CompactLocalDatabase(store.db));
        QCOMPARE(store.prompter.shown,
                 QStringList({u"没有找到要压缩的数据库文件！"_s, u"没有找到要压缩的数据库文件！"_s}));
        QVERIFY(store.progress.captions.isEmpty());
        QCOMPARE(QDir(store.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void failureKeepsOriginal_data()
    {
        QTest::addColumn<bool>("blockCopy");
        QTest::newRow("copy cannot be written") << true;
        QTest::newRow("transaction open") << false;
    }

    void failureKeepsOriginal()
    {
        QFETCH(bool, blockCopy);
        TestSession s;
        LocalDatabase& db = s.db;
        fillAndThin(db, 3);
        std::optional<Transaction> open;
        // Two ways to fail: a folder named DATA.MDB.compact blocks writing the copy, or a
        // transaction is still open on the store.
        if (blockCopy)
            QVERIFY(QDir(s.dir.path()).mkdir(u"DATA.MDB.compact"_s));
        else
            open.emplace(db);

        QVERIFY(!CompactLocalDatabase(db));
        QCOMPARE(s.prompter.shown.size(), 1);
        const QString message = s.prompter.shown.first();
        // The prefix is 8 characters and the suffix 2, so a size above 12 means the reason between
        // them has at least 3 characters.
        QVERIFY2(message.startsWith(u"数据库压缩失败（"_s) && message.endsWith(u"）！"_s)
                     && message.size() > 12,
                 qPrintable(message));
        QCOMPARE(s.progress.closes, 1);

        // The blocking transaction is committed first. The three rows must still be there, and a
        // new row must reach the file on disk.
        if (open)
            QVERIFY(open->commit());
        QVERIFY(db.isOpen());
        QCOMPARE(db.CountRecords(u"TK"_s), 3);
        QVERIFY(db.insertRow(u"TK"_s, {{u"nID"_s, 4}}));
        QCOMPARE(countOnFile(db.filePath()), 4);
    }
};

QTEST_GUILESS_MAIN(TestCompact)
#include "CompactTest.moc"
