// The task record: decoding of downloaded records, the upload encoding, texts and the
// document list.

#include "TaskFixture.h"

#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"

#include <QFile>
#include <QTest>

class TaskRecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row sets one wire position of an otherwise valid record to a value and names the column
    // and stored value expected. Numbers become qint64, text stays a string and dates are
    // normalized strings.
    void decodesByColumnKind_data();
    void decodesByColumnKind();
    void rejectsRecordsItCannotStore_data();
    void rejectsRecordsItCannotStore();
    void columnKindsByFirstLetter();
    void uploadEncodingByFirstLetter_data();
    void uploadEncodingByFirstLetter();
    void uploadBody();
    void texts();
    void documentList();
    void goldenReply();
};

void TaskRecordTest::decodesByColumnKind_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("number") << 12 << u"3"_s << int(iSTAColumn) << QVariant(qint64(3));
    // Only the leading digits count, and an empty field becomes 0.
    QTest::newRow("number with trailing text") << 14 << u"2x"_s << int(iVIColumn) << QVariant(qint64(2));
    QTest::newRow("number from nothing") << 12 << QString() << int(iSTAColumn) << QVariant(qint64(0));
    // Quotes, percent signs and underscores are stored unescaped.
    QTest::newRow("text kept as sent") << 13 << u"a'b%_c"_s << int(sCLSColumn) << QVariant(u"a'b%_c"_s);
    // The all-zero date becomes UnsetTaskDate, not an empty value.
    QTest::newRow("unset date") << 9 << u"0000-00-00 00:00:00"_s << int(D4Column) << QVariant(UnsetTaskDate);
    QTest::newRow("date") << 8 << u"2010-05-10 18:00:00"_s << int(D3Column) << QVariant(u"2010-05-10 18:00:00"_s);
    // A date without padding or seconds is rewritten to the full "yyyy-MM-dd HH:mm:ss" form.
    QTest::newRow("short date form") << 8 << u"2010-5-1 9:05"_s << int(D3Column) << QVariant(u"2010-05-01 09:05:00"_s);
    QTest::newRow("wire read flag kept for the merge to replace") << 15 << u"7"_s << int(sR1Column) << QVariant(u"7"_s);
    // Position 20 is the last, so a whole record has 21 positions; the "20 positions" row of the
    // rejection table is one short.
    QTest::newRow("sR6 from the last position") << 20 << u"z"_s << int(sR6Column) << QVariant(u"z"_s);
}

void TaskRecordTest::decodesByColumnKind()
{
    QFETCH(int, position);
    QFETCH(QString, wire);
    QFETCH(int, column);
    QFETCH(QVariant, stored);

    // The trailing record end is cut off, because DecodeTaskRecord takes a single record without
    // its terminator.
    const QString record = WireTask(42).set(position, wire).text().chopped(Separator::TaskRecordEnd.size());
    const std::optional<DecodedTask> task = DecodeTaskRecord(record);
    QVERIFY(task);
    QCOMPARE(task->id, 42);
    QCOMPARE(task->values.at(column), stored);
    // The originator's position and sR2's carry nothing the client keeps.
    QVERIFY(task->values.at(sR2Column).isNull());
}

void TaskRecordTest::rejectsRecordsItCannotStore_data()
{
    QTest::addColumn<QString>("record");

    // Joins the first count positions of a valid record, which gives a record that is valid except
    // for its length.
    const auto positions = [](int count) {
        QStringList texts = WireTask(5).positions.mid(0, count);
        return texts.join(Separator::TaskField);
    };
    QTest::newRow("20 positions") << positions(20);
    // The id must be a positive number that fits in 32 bits. Zero, negatives, text and 4294967301
    // all reject the whole record rather than being clamped or wrapped.
    QTest::newRow("number 0") << WireTask(0).text().chopped(4);
    QTest::newRow("negative number") << WireTask(-3).text().chopped(4);
    QTest::newRow("no number") << WireTask(1).set(0, u"abc"_s).text().chopped(4);
    QTest::newRow("past 32 bits") << WireTask(1).set(0, u"4294967301"_s).text().chopped(4);
    // A date field that parses as a form but names no real day, such as 30 February, also rejects
    // the record.
    QTest::newRow("a date that is none") << WireTask(1).set(7, u"2010-02-30 09:00:00"_s).text().chopped(4);
}

void TaskRecordTest::rejectsRecordsItCannotStore()
{
    QFETCH(QString, record);
    QVERIFY(!DecodeTaskRecord(record));
}

void TaskRecordTest::columnKindsByFirstLetter()
{
    QCOMPARE(KindOfColumn(u"nID"), ColumnKind::Number);
    QCOMPARE(KindOfColumn(u"ISTA"), ColumnKind::Number);
    QCOMPARE(KindOfColumn(u"Stcon"), ColumnKind::Text);
    QCOMPARE(KindOfColumn(u"d3"), ColumnKind::Date);
    QCOMPARE(KindOfColumn(u"xyz"), ColumnKind::None);
    QCOMPARE(KindOfColumn(u""), ColumnKind::None);
    // Every column of the table has a kind, and every wire position names a column or none.
    for (const QString& column : TaskColumnNames())
        QVERIFY(KindOfColumn(column) != ColumnKind::None);
    // Checks the column list against TaskColumnCount, so adding a column without updating one of
    // them fails here.
    QCOMPARE(TaskColumnNames().size(), TaskColumnCount);
}

void TaskRecordTest::uploadEncodingByFirstLetter_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sent");  // "<none>": not sent

    // Text goes out as given, with its spaces and CRLF untouched.
    QTest::newRow("text") << u"sTCON"_s << u" 两行\r\n文字 "_s << u" 两行\r\n文字 "_s;
    QTest::newRow("upper-case text key") << u"SR4"_s << u"x"_s << u"x"_s;
    QTest::newRow("number") << u"iSTA"_s << u"3"_s << u"3"_s;
    // A number keeps its leading digits, so "2级" sends 2, and an empty number sends "0".
    QTest::newRow("number with text") << u"IVI"_s << u"2级"_s << u"2"_s;
    QTest::newRow("empty number") << u"nX"_s << QString() << u"0"_s;
    // Dates are trimmed, accept slashes and padding-free forms, and are sent to the second. An
    // empty or unparsable date sends the fixed 1900 value.
    QTest::newRow("date to seconds") << u"D3"_s << u" 2010-5-1 9:00 "_s << u"2010-05-01 09:00:00"_s;
    QTest::newRow("date with slashes") << u"d2"_s << u"2010/05/01"_s << u"2010-05-01 00:00:00"_s;
    QTest::newRow("empty date") << u"D4"_s << QString() << u"1900-01-01 00:00:00"_s;
    QTest::newRow("unparsable date") << u"D5"_s << u"明天"_s << u"1900-01-01 00:00:00"_s;
    // A key whose first letter has no kind returns nullopt and is left out of the body.
    QTest::newRow("other letter") << u"xFlag"_s << u"1"_s << u"<none>"_s;
}

void TaskRecordTest::uploadEncodingByFirstLetter()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, sent);
    QCOMPARE(EncodeTaskValue(key, value).value_or(u"<none>"_s), sent);
}

void TaskRecordTest::uploadBody()
{
    // The first argument sets nID=0 and replaces the pair's own nID of 9. The xNote pair is
    // dropped, and the other pairs keep their given order after nID.
    const QString body = EncodeTaskUpload(0, {{u"sTCON"_s, u"a&b\r\nc"_s}, {u"nID"_s, u"9"_s}, {u"iVI"_s, u"2"_s},
                                              {u"xNote"_s, u"dropped"_s}});
    QCOMPARE(body, u"nID=0&sTCON="_s + EncodeFormText(u"a&b\r\nc"_s) + u"&iVI="_s + EncodeFormText(u"2"_s));
    // The line break travels as "<+>", and the server's decoder gives back the text.
    QCOMPARE(DecodeForm(body.toLatin1()).value(u"sTCON"_s), u"a&b\r\nc"_s);
}

void TaskRecordTest::texts()
{
    // A state or importance code outside its table gives an empty text. The menu form puts the
    // code and a dot before the name.
    QCOMPARE(TaskStateText(0), u"待执行"_s);
    QCOMPARE(TaskStateText(5), u"暂停中"_s);
    QCOMPARE(TaskStateMenuText(5), u"5.已暂停"_s);
    QCOMPARE(TaskStateText(6), QString());
    QCOMPARE(TaskImportanceText(3), u"至关重要"_s);
    QCOMPARE(TaskImportanceText(-1), QString());
    QCOMPARE(TaskRoleCaption(int(TaskRole::Informed)), u"知情人"_s);
}

void TaskRecordTest::documentList()
{
    const QList<TaskDocument> documents{{u"31"_s, u"5"_s, u"需求 说明.doc"_s}, {u"32"_s, u"7"_s, u"a|b.txt"_s}};
    const QString list = ComposeDocumentList(documents);
    // The ids, the owners and the names are joined by "|" in three sections split by "|||", with
    // the names separated by CRLF. A "|" inside a name survives because the names form the last
    // section.
    QCOMPARE(list, u"31|32|||5|7|||需求 说明.doc\r\na|b.txt"_s);
    QCOMPARE(DocumentNames(list), u"需求 说明.doc\r\na|b.txt"_s);
    // An empty list composes to the EmptyDocumentList constant, which parses to no documents and
    // no names.
    QCOMPARE(ComposeDocumentList({}), EmptyDocumentList);
    QCOMPARE(ParseDocumentList(EmptyDocumentList), QList<TaskDocument>());
    QCOMPARE(DocumentNames(EmptyDocumentList), QString());
    QCOMPARE(ParseDocumentList(ComposeDocumentList(documents.mid(0, 1))), documents.mid(0, 1));
}

// The reply the server's test produces byte for byte: what the client reads from it.
void TaskRecordTest::goldenReply()
{
    QFile golden(QStringLiteral(ZENTREL_GOLDEN_DIR "/TaskView.reply"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    // The golden file is GBK bytes and is unframed up to the End marker before splitting.
    const std::optional<QString> payload = UnframeGetReply(FromGbk(golden.readAll()), Marker::End);
    QVERIFY(payload);
    const QStringList records = payload->split(Separator::TaskRecordEnd);
    // Splitting on the record end leaves one record and a trailing LineEnd piece.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1), Marker::LineEnd);
    const std::optional<DecodedTask> task = DecodeTaskRecord(records.at(0));
    QVERIFY(task);
    QCOMPARE(task->id, 950001);
    QCOMPARE(task->values.at(sTCONColumn).toString(), u"整理需求\r\n第二行 & 50%"_s);
    QCOMPARE(task->values.at(D2Column).toString(), u"2024-02-02 09:00:00"_s);
    QCOMPARE(task->values.at(D4Column).toString(), UnsetTaskDate);
    // The stored codes are compared with the enum codes, so renumbering TaskState or
    // TaskImportance breaks this reply.
    QCOMPARE(task->values.at(iSTAColumn).toLongLong(), qint64(Code(TaskState::InProgress)));
    QCOMPARE(task->values.at(iVIColumn).toLongLong(), qint64(Code(TaskImportance::VeryImportant)));
    QCOMPARE(ParseRoleList(task->values.at(sSIDColumn).toString()),
             (QList<RoleEntry>{{0, 950101}, {1, 950102}, {2, 950101}, {3, 950103}}));
    QCOMPARE(ParseDocumentList(task->values.at(sR5Column).toString()),
             (QList<TaskDocument>{{u"12"_s, u"950101"_s, u"a.txt"_s}, {u"13"_s, u"950102"_s, u"说明.doc"_s}}));
}

QTEST_GUILESS_MAIN(TaskRecordTest)
#include "TaskRecordTest.moc"
