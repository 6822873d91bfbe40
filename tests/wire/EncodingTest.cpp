/*
 * Tests the wire encoding helpers, which all work on GBK bytes. MD5Hex digests the GBK form of a
 * string. EncodeQueryText and EncodeFormText escape values for a GET address and for a form body.
 * AddressToWire turns a whole address into request bytes, and DecodeQuery and DecodeForm parse
 * bytes back into WireFields. The round-trip test chains these in the order client and server use
 * them. The remaining tests cover strict decoding of invalid GBK bytes and inputs of several
 * megabytes.
 */
#include "wire/Encoding.h"
#include "wire/Gbk.h"
#include "wire/Md5.h"

#include <QTest>

using namespace Qt::StringLiterals;

class EncodingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void md5Hex_data();
    void md5Hex();
    void encodeQueryText_data();
    void encodeQueryText();
    void encodeFormText_data();
    void encodeFormText();
    void addressToWire_data();
    void addressToWire();
    void decode_data();
    void decode();
    void repeatedKeys();
    void clientToServerRoundTrip_data();
    void clientToServerRoundTrip();
    void requestText_data();
    void requestText();
    void hugeInputs();
};

void EncodingTest::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // RFC 1321, appendix A.5
    QTest::newRow("empty") << u""_s << u"D41D8CD98F00B204E9800998ECF8427E"_s;
    QTest::newRow("a") << u"a"_s << u"0CC175B9C0F1B6A831C399E269772661"_s;
    QTest::newRow("abc") << u"abc"_s << u"900150983CD24FB0D6963F7D28E17F72"_s;
    QTest::newRow("message digest") << u"message digest"_s << u"F96B697D7CB7938D525A2F31AAF161D0"_s;
    QTest::newRow("alphabet") << u"abcdefghijklmnopqrstuvwxyz"_s
                              << u"C3FCD3D76192E4007DFB496CCA67E13B"_s;
    QTest::newRow("alphanumeric")
        << u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s
        << u"D174AB98D277D9F5A5611C2C9F419D9F"_s;
    QTest::newRow("80 digits") << u"1234567890"_s.repeated(8) << u"57EDF4A22BE3C955AC49DA2E2107B67A"_s;
    // Over the GBK bytes D6 D0 CE C4, not UTF-8.
    QTest::newRow("chinese") << u"中文"_s << u"BCCE109775E8E1972E9F5FCDA3E12895"_s;
    // Chinese characters are hashed as GBK bytes and the ASCII tail as plain bytes, all in one
    // digest, and the digests are compared as upper-case hex.
    QTest::newRow("mixed") << u"密码abc"_s << u"A704196326853BAD2331891DAAE0D046"_s;
}

void EncodingTest::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(MD5Hex(text), digest);
}

void EncodingTest::encodeQueryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // An ASCII & becomes the escaped GBK full-width ampersand, the same bytes as the full-width
    // row, so it cannot split a query pair. Other ASCII passes unchanged except %, which becomes
    // %25 so that decoding restores it.
    QTest::newRow("ampersand first") << u"A&B"_s << u"A%A3%A6B"_s;
    QTest::newRow("ascii kept") << u"a b=c?d+f#g"_s << u"a b=c?d+f#g"_s;
    QTest::newRow("percent survives decoding") << u"A%41 50%"_s << u"A%2541 50%25"_s;
    // Each Chinese character becomes its two GBK bytes, percent-escaped.
    QTest::newRow("chinese") << u"张三&李四"_s << u"%D5%C5%C8%FD%A3%A6%C0%EE%CB%C4"_s;
    QTest::newRow("full-width ampersand") << u"＆"_s << u"%A3%A6"_s;
    // Single-byte in the code page, so copied as typed.
    QTest::newRow("euro sign") << u"€1"_s << u"€1"_s;
    // No GBK code at all: left for the address conversion to deal with.
    QTest::newRow("outside gbk") << u"a😀b"_s << u"a😀b"_s;
    QTest::newRow("empty") << QString() << QString();
}

void EncodingTest::encodeQueryText()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(EncodeQueryText(text), encoded);
}

void EncodingTest::encodeFormText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // Every character is escaped, letters included. CR LF becomes the escaped characters <+>,
    // which DecodeForm turns back into CR LF, while a bare LF is escaped as itself.
    QTest::newRow("letters") << u"ab"_s << u"%61%62"_s;
    QTest::newRow("two lines") << u"a\r\nb"_s << u"%61%3C%2B%3E%62"_s;
    QTest::newRow("bare line feed kept") << u"a\nb"_s << u"%61%0A%62"_s;
    QTest::newRow("tab") << u"\t"_s << u"%09"_s;
    QTest::newRow("chinese") << u"中"_s << u"%D6%D0"_s;
    QTest::newRow("reserved") << u"&=% +"_s << u"%26%3D%25%20%2B"_s;
    QTest::newRow("empty") << QString() << QString();
}

void EncodingTest::encodeFormText()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(EncodeFormText(text), encoded);
}

void EncodingTest::addressToWire_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("wire");
    // Spaces and control characters are escaped, and valid %XX escapes pass through untouched. A %
    // not followed by two hex digits becomes %25, and # becomes %23 so the rest is not read as a
    // fragment. Chinese is written as escaped GBK, while the delimiters + = ? & stay raw.
    QTest::newRow("space") << u"http://h/a.php?x=1 2"_s << "http://h/a.php?x=1%202"_ba;
    QTest::newRow("encoded value kept") << u"http://h/a.php?x=A%A3%A6B"_s
                                        << "http://h/a.php?x=A%A3%A6B"_ba;
    QTest::newRow("chinese as gbk") << u"http://h/中.php"_s << "http://h/%D6%D0.php"_ba;
    QTest::newRow("lone percent") << u"http://h/?x=50%&y=%zz"_s << "http://h/?x=50%25&y=%25zz"_ba;
    QTest::newRow("fragment sign") << u"http://h/?x=#1"_s << "http://h/?x=%231"_ba;
    QTest::newRow("delimiters kept") << u"http://h/?a=+=?&b"_s << "http://h/?a=+=?&b"_ba;
    QTest::newRow("controls") << u"http://h/?a=\t\r\n"_s << "http://h/?a=%09%0D%0A"_ba;
}

void EncodingTest::addressToWire()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, wire);
    QCOMPARE(AddressToWire(address), wire);
}

void EncodingTest::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("form");
    QTest::addColumn<QStringList>("expected");  // key, value, key, value, ...
    // Pairs come out in input order and empty segments are skipped. A key without = gets a null
    // value, and only the first = splits. Escapes are hex case-insensitive, raw GBK bytes decode
    // like escaped ones, + stays a plus, and broken escapes are kept verbatim. Keys are unescaped
    // too, and the full-width ampersand stays full-width. <+> maps to CR LF only in a form.
    QTest::newRow("pairs") << "a=1&b=2"_ba << false << QStringList{u"a"_s, u"1"_s, u"b"_s, u"2"_s};
    QTest::newRow("empty pairs skipped")
        << "&a=1&&b=2&"_ba << false << QStringList{u"a"_s, u"1"_s, u"b"_s, u"2"_s};
    QTest::newRow("no equals") << "k"_ba << false << QStringList{u"k"_s, QString()};
    QTest::newRow("first equals splits") << "x=a=b"_ba << false << QStringList{u"x"_s, u"a=b"_s};
    QTest::newRow("escaped gbk") << "x=%D6%d0"_ba << false << QStringList{u"x"_s, u"中"_s};
    QTest::newRow("raw gbk") << "x=\xD6\xD0"_ba << false << QStringList{u"x"_s, u"中"_s};
    QTest::newRow("plus is literal") << "x=a+b"_ba << false << QStringList{u"x"_s, u"a+b"_s};
    QTest::newRow("broken escapes kept") << "x=%zz%4"_ba << false << QStringList{u"x"_s, u"%zz%4"_s};
    QTest::newRow("escaped key") << "%41=1"_ba << false << QStringList{u"A"_s, u"1"_s};
    QTest::newRow("full-width ampersand stays")
        << "x=A%A3%A6B"_ba << false << QStringList{u"x"_s, u"A＆B"_s};
    QTest::newRow("query keeps line mark") << "x=a<+>b"_ba << false << QStringList{u"x"_s, u"a<+>b"_s};
    QTest::newRow("form line mark") << "x=a%3C%2B%3Eb"_ba << true << QStringList{u"x"_s, u"a\r\nb"_s};
    QTest::newRow("empty") << QByteArray() << false << QStringList();
}

void EncodingTest::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, form);
    QFETCH(QStringList, expected);
    const WireFields fields = form ? DecodeForm(input) : DecodeQuery(input);
    QStringList flat;
    // Flattening in order lets the comparison also check pair order and repeated keys.
    for (const auto& [key, value] : fields.pairs())
        flat << key << value;
    QCOMPARE(flat, expected);
}

void EncodingTest::repeatedKeys()
{
    // With ID given twice, value returns the first and values returns both in order. Lookups are
    // case-sensitive, and a missing key returns the supplied default.
    const WireFields fields = DecodeQuery("ID=1&Index=0&ID=2");
    QCOMPARE(fields.value(u"ID"_s), u"1"_s);
    QCOMPARE(fields.values(u"ID"_s), (QStringList{u"1"_s, u"2"_s}));
    QVERIFY(fields.contains(u"Index"_s));
    QVERIFY(!fields.contains(u"id"_s));
    QCOMPARE(fields.value(u"missing"_s, u"-"_s), u"-"_s);
}

void EncodingTest::clientToServerRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"abc"_s;
    QTest::newRow("reserved") << u"a b=c?d+e#f%g"_s;
    QTest::newRow("chinese") << u"部门：研发＆测试"_s;
    QTest::newRow("lines") << u"第一行\r\n第二行\r\n"_s;
    // Separator strings such as [+] and <|> must survive both encodings unchanged.
    QTest::newRow("separators") << u"[+]|+|<|><||>"_s;
}

// What the client encodes must be what the server decodes: a value in a GET address
// (after the address conversion) and a value in a form body.
void EncodingTest::clientToServerRoundTrip()
{
    QFETCH(QString, text);
    // The value is escaped first and the whole address converted afterwards, as a GET request is
    // built; the trailing z=1 checks that the value does not swallow the next pair.
    const QString address = u"http://h/p.php?v="_s + EncodeQueryText(text) + u"&z=1"_s;
    const QByteArray wire = AddressToWire(address);
    // Only the part after the ? is parsed; the address built above always contains one.
    const WireFields query = DecodeQuery(QByteArrayView(wire).sliced(wire.indexOf('?') + 1));
    QCOMPARE(query.value(u"v"_s), text);
    QCOMPARE(query.value(u"z"_s), u"1"_s);

    // The form body is converted to GBK bytes before decoding, as it would be on the wire.
    const WireFields form = DecodeForm(ToGbk(u"v="_s + EncodeFormText(text) + u"&z=1"_s));
    QCOMPARE(form.value(u"v"_s), text);
    QCOMPARE(form.value(u"z"_s), u"1"_s);
}

void EncodingTest::requestText_data()
{
    // FromStrictGbk turns each byte that does not start a valid GBK sequence into one replacement
    // character and continues after it. It refuses 0x80 and 0xFF, which Qt's decoder accepts
    // without error; qtFindsError marks the rows where Qt's decoder reports a fault. A lead byte
    // followed by a bad trail byte or by ASCII loses only the lead byte.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("qtFindsError");
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("chinese") << "\xD6\xD0"_ba << u"中"_s << false;
    QTest::newRow("lone 0x80, euro to Qt") << "ab\x80"_ba << u"ab"_s + bad << false;
    QTest::newRow("lone 0xFF, private use to Qt") << "\xFF"_ba << bad << false;
    QTest::newRow("0x80 is no lead byte") << "\x80\x40"_ba << bad + u"@"_s << false;
    QTest::newRow("lead byte cut off") << "abc\x81"_ba << u"abc"_s + bad << true;
    QTest::newRow("bad trail byte") << "ab\x81\x7F"_ba << u"ab"_s + bad + u"\x7F"_s << true;
    QTest::newRow("lead byte before ascii") << "\x81 x"_ba << bad + u" x"_s << true;
    QTest::newRow("valid after invalid") << "\xFF\xD6\xD0\xFF"_ba << bad + u"中"_s + bad << false;
    // GBK, but no page takes it: refused by the server, not by the decoder.
    QTest::newRow("NUL") << "a\0b"_ba << u"a"_s + QChar(QChar::Null) + u"b"_s << false;
}

void EncodingTest::requestText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, qtFindsError);
    // The strict decoder, form values and query keys must agree. Bytes that decode without any
    // replacement must re-encode to the same bytes.
    QCOMPARE(FromStrictGbk(bytes), text);
    QCOMPARE(DecodeForm("x="_ba + bytes.toPercentEncoding()).value(u"x"_s), text);
    QCOMPARE(DecodeQuery(bytes.toPercentEncoding() + "=1"_ba).pairs().front().first, text);
    if (!text.contains(QChar::ReplacementCharacter))
        QCOMPARE(ToGbk(text), bytes);
    bool ok = true;
    FromGbk(bytes, &ok);
    QCOMPARE(!ok, qtFindsError);
}

void EncodingTest::hugeInputs()
{
    // 2^20 copies of a two-byte GBK character: each one becomes the six characters %D6%D0, so
    // 1,048,576 characters give 6,291,456 in both encodings.
    const QString chinese = u"中"_s.repeated(1 << 20);
    QCOMPARE(EncodeQueryText(chinese).size(), 6 << 20);
    const QString form = EncodeFormText(chinese);
    QCOMPARE(form.size(), 6 << 20);
    QCOMPARE(DecodeForm(ToGbk(u"x="_s + form)).value(u"x"_s), chinese);
    QCOMPARE(MD5Hex(chinese).size(), 32);

    // 4 MiB of bytes; since 7919 is odd, every 256 consecutive bytes take each byte value exactly
    // once. Decoding and address conversion must still return non-empty results.
    QByteArray noise(1 << 22, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) & 0xFF);
    QVERIFY(DecodeQuery(noise).size() > 0);
    QVERIFY(!AddressToWire(FromGbk(noise)).isEmpty());
}

QTEST_GUILESS_MAIN(EncodingTest)
#include "EncodingTest.moc"
