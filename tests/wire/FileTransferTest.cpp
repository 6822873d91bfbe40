// The two transfer formats: hex fragments and XML chunks, as both ends read and write them.

#include "wire/FileTransfer.h"

#include <QTest>

using namespace Qt::StringLiterals;

class FileTransferTest : public QObject {
    Q_OBJECT

    static XmlChunk Sample()
    {
        XmlChunk chunk;
        chunk.userId = 7;
        chunk.timeText = u"2024-03-05 14:30:59"_s;
        chunk.validation = XmlValidation(7, chunk.timeText);
        chunk.dirId = 3;
        // The Chinese text and the <, > and & characters make the composer escape the name, and
        // the parser must restore it exactly.
        chunk.fileName = u"报告 <1>&.doc"_s;
        chunk.fileCount = 2;
        chunk.fileIndex = 1;
        chunk.fileSize = 10241;
        // The explicit length 2 keeps the NUL byte, which a plain C-string constructor would stop
        // at. The content therefore ends with 0x00 and 0xff after 10240 bytes of 0x01.
        chunk.content = QByteArray(10240, '\x01') + QByteArray("\0\xff", 2);
        return chunk;
    }

private Q_SLOTS:
    // The rows pin the limits: 10000 bytes fit one fragment and 10001 need two, so 5242880 bytes
    // take 525 fragments (5242880 / 10000 rounded up). Up to 5242880 bytes a chunk holds 10240
    // bytes, giving 512 chunks. One byte more switches to 102400-byte chunks, and 5242881 / 102400
    // rounded up is 52. Empty input yields no fragments and no chunks.
    void counts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("fragments");
        QTest::addColumn<qint64>("chunkSize");
        QTest::addColumn<qint64>("chunks");
        QTest::newRow("empty") << 0LL << 0LL << 10240LL << 0LL;
        QTest::newRow("10000 bytes are one fragment") << 10000LL << 1LL << 10240LL << 1LL;
        QTest::newRow("10001 bytes are two") << 10001LL << 2LL << 10240LL << 1LL;
        QTest::newRow("5242880 bytes take small chunks") << 5242880LL << 525LL << 10240LL << 512LL;
        QTest::newRow("one byte more takes large ones") << 5242881LL << 525LL << 102400LL << 52LL;
    }

    void counts()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, fragments);
        QFETCH(qint64, chunkSize);
        QFETCH(qint64, chunks);
        QCOMPARE(FragmentCount(size), fragments);
        QCOMPARE(XmlChunkSize(size), chunkSize);
        QCOMPARE(XmlChunkCount(size), chunks);
    }

    void fragmentText()
    {
        // The true flag prefixes the KVXHEX001: marker, and hex digits come out upper case.
        QCOMPARE(EncodeFragment(QByteArray("\x0a\xff", 2), true), u"KVXHEX001:0AFF"_s);
        QCOMPARE(EncodeFragment(QByteArray("\x0a", 1), false), u"0A"_s);
    }

    // Decoding accepts the marker only at the start and hex digits of either case. It refuses the
    // whole text, rather than yielding partial bytes, on a bad digit, an odd digit count or a
    // marker placed elsewhere.
    void fragmentDecoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::newRow("marker dropped") << u"KVXHEX001:0AFF"_s << std::optional(QByteArray("\x0a\xff", 2));
        QTest::newRow("without marker") << u"0AFF"_s << std::optional(QByteArray("\x0a\xff", 2));
        QTest::newRow("lower case") << u"0aff"_s << std::optional(QByteArray("\x0a\xff", 2));
        QTest::newRow("not a hex digit is damage, not 0") << u"0G"_s << std::optional<QByteArray>();
        QTest::newRow("odd length") << u"0AF"_s << std::optional<QByteArray>();
        QTest::newRow("marker inside") << u"00KVXHEX001:"_s << std::optional<QByteArray>();
    }

    void fragmentDecoding()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QByteArray>, bytes);
        QCOMPARE(DecodeFragment(text), bytes);
    }

    void validation() { QCOMPARE(XmlValidation(7, u"2024-03-05 14:30:59"_s), 2142); }

    void xmlRoundTrip()
    {
        const XmlChunk sent = Sample();
        const std::optional<XmlChunk> read = ParseXmlChunk(ComposeXmlChunk(sent));
        QVERIFY(read);
        QCOMPARE(read->userId, sent.userId);
        QCOMPARE(read->timeText, sent.timeText);
        QCOMPARE(read->validation, 2142);
        // Sample never sets docId, and the composed document carries <docid>0</docid>, so the
        // field reads back as 0.
        QCOMPARE(read->docId, 0);
        QCOMPARE(read->dirId, 3);
        QCOMPARE(read->fileName, sent.fileName);
        QCOMPARE(read->fileCount, 2);
        QCOMPARE(read->fileIndex, 1);
        QCOMPARE(read->fileSize, 10241);
        QCOMPARE(read->content, sent.content);
    }

    // Every padding of the Base64 text, and bytes of every value.
    void xmlContentOfAnySize_data()
    {
        QTest::addColumn<qsizetype>("size");
        // Sizes 0 to 4 cover every remainder of the length modulo 3, and thus every padding of the
        // Base64 text. 102400 is the large chunk size.
        for (const qsizetype size : {0, 1, 2, 3, 4, 102400})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void xmlContentOfAnySize()
    {
        QFETCH(qsizetype, size);
        XmlChunk sent = Sample();
        sent.content.resize(size);
        for (qsizetype i = 0; i < size; ++i)
            sent.content[i] = char(i * 37 + 11);
        const std::optional<XmlChunk> read = ParseXmlChunk(ComposeXmlChunk(sent));
        QVERIFY(read);
        QCOMPARE(read->content, sent.content);
    }

    // Each row rewrites the composed Sample document wherever the from text occurs, and the
    // resulting document must be refused as a whole.
    void xmlRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("document type") << "<root>"_ba << "<!DOCTYPE root><root>"_ba;
        QTest::newRow("entity declared")
            << "<root>"_ba << "<!DOCTYPE root [<!ENTITY big \"xxxxxxxx\">]><root>"_ba;
        QTest::newRow("entity used undeclared") << "<userid>7"_ba << "<userid>&big;7"_ba;
        QTest::newRow("element missing") << "<docid>0</docid>"_ba << ""_ba;
        QTest::newRow("element twice") << "<docid>0</docid>"_ba << "<docid>0</docid><docid>0</docid>"_ba;
        QTest::newRow("unknown element") << "<docid>0</docid>"_ba << "<docid>0</docid><x>1</x>"_ba;
        QTest::newRow("element inside a value") << "<docid>0</docid>"_ba << "<docid><b>0</b></docid>"_ba;
        QTest::newRow("second file") << "</file>"_ba << "</file><file/>"_ba;
        QTest::newRow("other root") << "<root>"_ba << "<rot>"_ba;
        QTest::newRow("number not one") << "<fileindex>1"_ba << "<fileindex>1x"_ba;
        QTest::newRow("content not Base64") << "bin.base64\">"_ba << "bin.base64\">*"_ba;
        // The inserted text places padding characters ahead of the rest of the Base64 content.
        QTest::newRow("padding inside the content") << "bin.base64\">"_ba << "bin.base64\">AA=="_ba;
        QTest::newRow("not closed") << "</root>"_ba << ""_ba;
    }

    void xmlRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QByteArray document = ComposeXmlChunk(Sample());
        // A stale from text is reported here, not as a parser that wrongly accepted an unchanged
        // document.
        QVERIFY(document.contains(from));
        // QByteArray::replace rewrites every occurrence, so a row's change applies wherever its
        // from text appears.
        document.replace(from, to);
        QVERIFY(!ParseXmlChunk(document));
    }

    // The content is what an XML reader reads, however the document spells it.
    void contentAsAReaderReadsIt_data()
    {
        // Each row respells part of the document in a form an XML reader treats as the same, so
        // the parsed content must still equal Sample's.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("Base64 wrapped in lines") << "AQEB"_ba << "AQEB\n "_ba;
        QTest::newRow("character reference") << "AQEB"_ba << "&#65;QEB"_ba;
        QTest::newRow("CDATA section") << "AQEB"_ba << "<![CDATA[AQEB]]>"_ba;
        // A fileContent element inside an XML comment is not an element, so the parser must skip
        // it and read the real content.
        QTest::newRow("other content in a comment before")
            << "<userid>"_ba << "<!--<fileContent>QUJD</fileContent>--><userid>"_ba;
    }

    void contentAsAReaderReadsIt()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QByteArray document = ComposeXmlChunk(Sample());
        QVERIFY(document.contains(from));
        // Only the first occurrence is rewritten, unlike the replace in xmlRefused, so each row
        // changes the document at one spot.
        document.replace(document.indexOf(from), from.size(), to);
        const std::optional<XmlChunk> read = ParseXmlChunk(document);
        QVERIFY(read);
        QCOMPARE(read->content, Sample().content);
    }
};

// QTEST_APPLESS_MAIN runs the tests without creating an application object.
QTEST_APPLESS_MAIN(FileTransferTest)
#include "FileTransferTest.moc"
