// A statement prepared once and run on the store's connection: binding, reading, the
// store's transactions and the failure hook.

#include "StoreFixture.h"

#include "store/PreparedQuery.h"

#include <QTest>

using namespace Qt::StringLiterals;

class PreparedQueryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindsAndReadsLikeTheStore()
    {
        Store store;
        QVERIFY(store.connect());
        LocalDatabase& db = store.db;
        QVERIFY(db.ExecuteSql(u"CREATE TABLE \"t\" (n INTEGER, s TEXT, r REAL)"_s));

        PreparedQuery insert(db, u"INSERT INTO \"t\" (n, s, r) VALUES (?, ?, ?)"_s);
        // isPrepared() reports whether preparing the statement succeeded.
        QVERIFY(insert.isPrepared());
        // 1 << 40 checks that 64-bit integers survive binding, and the text carries a quote, '%'
        // and '_'.
        QVERIFY(insert.exec({qint64(1) << 40, u"它's 100%_"_s, 2.5}));
        QVERIFY(insert.exec({QVariant(), QString(), QVariant()}));
        QVERIFY(insert.exec({-3, u"第二行\r\n"_s, 0.0}));

        // With '\' as escape, "%\%\_" matches only text ending in a literal "%_", and "n IS NULL"
        // adds the row of nulls; ORDER BY rowid fixes the order.
        PreparedQuery select(db, u"SELECT n, s, r FROM \"t\" WHERE s LIKE ? ESCAPE '\\' OR n IS NULL ORDER BY rowid"_s);
        QVERIFY(select.exec({u"%\\%\\_"_s}));
        QVERIFY(select.next());
        QCOMPARE(select.value(0), QVariant(qint64(1) << 40));
        QCOMPARE(select.value(1), QVariant(u"它's 100%_"_s));
        QCOMPARE(select.value(2), QVariant(2.5));
        QVERIFY(select.next());
        // A null QString is stored as the empty text, as ExecuteSql stores it; QVariant() is NULL.
        QVERIFY(select.value(0).isNull());
        QCOMPARE(select.value(1), QVariant(u""_s));
        QVERIFY(!select.next());
        // Once the rows run out, value() gives an invalid QVariant instead of the last row's
        // value.
        QVERIFY(!select.value(0).isValid());

        // Run again with other values, the rows start over.
        QVERIFY(select.exec({u"第二行%"_s}));
        QVERIFY(select.next());
        QVERIFY(select.value(0).isNull());
        QVERIFY(select.next());
        QCOMPARE(select.value(0), QVariant(qint64(-3)));
        // After finish(), next() returns false until exec() runs again.
        select.finish();
        QVERIFY(!select.next());
    }

    void joinsTransactionsAndCountsForTheFailureHook()
    {
        Store store;
        QVERIFY(store.connect());
        LocalDatabase& db = store.db;
        QVERIFY(db.ExecuteSql(u"CREATE TABLE \"t\" (n INTEGER UNIQUE)"_s));
        PreparedQuery insert(db, u"INSERT INTO \"t\" (n) VALUES (?)"_s);
        {
            // The block ends after a failed statement, and the count of 0 afterwards shows that
            // rows 1 and 2 were rolled back together.
            Transaction transaction(db);
            QVERIFY(insert.exec({1}));
            // Set to 2, the hook lets the next statement succeed and fails the one after with a
            // "test hook" message, so prepared statements count towards it.
            db.failStatementAfter(2);
            QVERIFY(insert.exec({2}));
            QVERIFY(!insert.exec({3}));
            QVERIFY(db.lastError().contains(u"test hook"_s));
        }
        QCOMPARE(db.CountRecords(u"t"_s), 0);

        // Outside the transaction inserts work again; a duplicate hits the UNIQUE column, and
        // lastError carries the database message.
        QVERIFY(insert.exec({4}));
        QVERIFY(!insert.exec({4}));
        QVERIFY(db.lastError().contains(u"UNIQUE"_s));
        // A failed prepare shows in isPrepared(), and lastError names the unknown column.
        QVERIFY(!PreparedQuery(db, u"SELECT nothing FROM \"t\""_s).isPrepared());
        QVERIFY(db.lastError().contains(u"nothing"_s));
    }
};

QTEST_GUILESS_MAIN(PreparedQueryTest)
#include "PreparedQueryTest.moc"
