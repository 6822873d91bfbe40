// RightSchDown.php, RightSchModi.php, AdminDown.php, AdminEdit.php and OrdUp.php of a live
// zentrel-server with the demo company; and that an administrator's write failing midway
// leaves everything as it was.

#include "ServerProcess.h"

#include <QCryptographicHash>
#include <QSqlRecord>
#include <QTest>

namespace {

// The demo company's password, from which every request token for company 1 is built.
const QString DemoPassword = u"demo2024"_s;
const QString NotAdmin = u"ERROR:只有管理员才能执行此操作<BR>"_s;

// Staff numbers of the demo company that the expectations below refer to; PasswordOf gives their
// sign-in passwords.
enum Staff { Admin = 1, LiMing = 2, WangFang = 3, ZhaoLei = 4, ChenJing = 5, YangLi = 7 };

QString PasswordOf(int staff)
{
    return staff == Admin ? u"admin123"_s : u"123456"_s;
}

}  // namespace

class ServerRightsPagesTest : public QObject {
    Q_OBJECT

    ServerProcess server;
    // Optional so the connection opens only after the server has created its data folder, and
    // closes before the server is stopped.
    std::optional<ServerDatabase> db;

    // Sign-in fields first, then the company token, joined as query text the pages accept.
    QString signedIn(int staff) const { return Credentials(staff, PasswordOf(staff)) + u'&' + Token(1, DemoPassword); }

    QString get(const QString& page, const QString& query, int staff = Admin) const
    {
        // The page's own fields follow the sign-in fields; payload() gives an empty string when
        // the reply is not framed, so a refusal without a frame fails the comparison.
        return Http(server.url(u"/task/e000001/"_s + page + u'?' + signedIn(staff) + u'&' + query)).payload();
    }

    QString post(const QString& page, const QString& fields, int staff = Admin) const
    {
        // A POST carries the same sign-in fields in a GBK form body instead of the address.
        return Http(server.url(u"/task/e000001/"_s + page), ToGbk(signedIn(staff) + u'&' + fields)).payload();
    }

    // The own view-rights line of the organisation download.
    QString viewRightsOf(int staff) const
    {
        // Takes the text after the view-rights marker of the organisation download and drops its
        // last four characters, leaving only the staff numbers, e.g. "3;4".
        return get(u"DepAllDown.php"_s, QString(), staff).section(Marker::ViewRight, 1).chopped(4);
    }

    // Ord.txt is asked for with the company token alone, without staff credentials.
    QString order() const { return Http(server.url(u"/task/e000001/Ord.txt?"_s + Token(1, DemoPassword))).payload(); }

    // Every row of the tables these pages write.
    QByteArray fingerprint() const
    {
        QSqlQuery query = db->query();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hashing every column of every row in rowid order makes any write to these five tables,
        // even a partial one, change the result.
        for (const QString& table : {u"company"_s, u"staff"_s, u"department"_s, u"membership"_s, u"view_right"_s}) {
            query.exec(u"SELECT * FROM "_s + table + u" ORDER BY rowid"_s);
            while (query.next()) {
                // The 0x1f after each value keeps "ab","c" and "a","bc" from hashing alike.
                for (int i = 0; i < query.record().count(); ++i)
                    hash.addData(query.value(i).toString().toUtf8() + '\x1f');
            }
        }
        return hash.result();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // ServerDatabase opens its own SQLite connection with a busy timeout, so reads can wait
        // while the server writes.
        QVERIFY(db.emplace(server).isOpen());
    }

    void cleanupTestCase()
    {
        // The test's connection is closed first; the server is then expected to end with exit code
        // 0 after SIGTERM.
        db.reset();
        QCOMPARE(server.stop(), 0);
    }

    void refusedAndNothingChanged_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("staff");
        QTest::addColumn<QString>("reply");

        // Staff defaults to Admin and is placed before the reply to match the column order.
        const auto row = [](const char* rule, const QString& page, bool posted, const QString& fields,
                            const QString& reply, int staff = Admin) {
            QTest::newRow(rule) << page << posted << fields << staff << reply;
        };
        const QString down = u"RightSchDown.php"_s, modi = u"RightSchModi.php"_s, edit = u"AdminEdit.php"_s;
        const QString noStaff = u"ERROR:该员工不存在<BR>"_s;
        row("rights of no one", down, false, u"ID=99&FLG=SID"_s, noStaff);
        // FLG is case-sensitive: "sid" is refused while "SID" works in viewRights().
        row("rights from no side", down, false, u"ID=7&FLG=sid"_s, u"ERROR:参数错误：FLG<BR>"_s);
        row("rights given to no one", modi, true, u"ID=7&FLG=SID&Buf=3;99"_s, noStaff);
        // A non-number in Buf is reported as a parameter error, before any check for a staff
        // member.
        row("rights given to a number that is none", modi, true, u"ID=7&FLG=SID&Buf=3;x"_s,
            u"ERROR:参数错误：Buf<BR>"_s);
        row("rights of no one given", modi, true, u"ID=99&FLG=RID&Buf=3"_s, noStaff);
        // The list leaves out the signed-in administrator (1), so the page refuses rather than
        // lock them out.
        row("oneself left out of the administrators", edit, false, u"ID=2;3"_s,
            u"ERROR:错误：不能去掉自己的管理权限！<BR>"_s);
        row("no administrators at all", edit, false, u"ID="_s, u"ERROR:错误：不能去掉自己的管理权限！<BR>"_s);
        row("an administrator who does not exist", edit, false, u"ID=1;99"_s, noStaff);
        // Ord must be two halves split by "||", each a ';' list of numbers; "Ord=||", two empty
        // halves, is accepted in staffOrder().
        row("order without its two halves", u"OrdUp.php"_s, true, u"Ord=1;2;3"_s, u"ERROR:参数错误：Ord<BR>"_s);
        row("order with other than numbers", u"OrdUp.php"_s, true, u"Ord=1;a||2"_s, u"ERROR:参数错误：Ord<BR>"_s);
        row("order with three halves", u"OrdUp.php"_s, true, u"Ord=1||2||3"_s, u"ERROR:参数错误：Ord<BR>"_s);
        // LiMing is not an administrator here; Qt Test runs slots in declaration order, so these
        // rows run before administrators() promotes LiMing.
        row("rights read by a manager", down, false, u"ID=7&FLG=SID"_s, NotAdmin, LiMing);
        row("rights given by a manager", modi, true, u"ID=4&FLG=RID&Buf=2"_s, NotAdmin, LiMing);
        row("administrators read by a manager", u"AdminDown.php"_s, false, QString(), NotAdmin, LiMing);
        row("administrators chosen by a manager", edit, false, u"ID=1;2"_s, NotAdmin, LiMing);
        row("order by a manager", u"OrdUp.php"_s, true, u"Ord=||"_s, NotAdmin, LiMing);
    }

    void refusedAndNothingChanged()
    {
        QFETCH(QString, page);
        QFETCH(bool, posted);
        QFETCH(QString, fields);
        QFETCH(int, staff);
        QFETCH(QString, reply);
        const QByteArray before = fingerprint();
        QCOMPARE(posted ? post(page, fields, staff) : get(page, fields, staff), reply);
        // Refusals must also leave the tables untouched, which the fingerprint checks row by row.
        QCOMPARE(fingerprint(), before);
    }

    void viewRights()
    {
        // Rights are read from both sides: SID lists whom staff 7 may see (2 and 5), RID lists who
        // may see staff 4 (3).
        QCOMPARE(get(u"RightSchDown.php"_s, u"ID=7&FLG=SID"_s), u"SUCCESS:<BR>2<BR>5<BR>"_s);
        QCOMPARE(get(u"RightSchDown.php"_s, u"ID=4&FLG=RID"_s), u"SUCCESS:<BR>3<BR>"_s);

        // The subject, repeats and empty elements drop out.
        QCOMPARE(post(u"RightSchModi.php"_s, u"ID=7&FLG=SID&Buf=4;7;3;;4"_s), u"SUCCESS:<BR>"_s);
        // Buf "4;7;3;;4" gives 3 and 4: the 7 is the subject itself, the second 4 repeats and ";;"
        // holds an empty element.
        QCOMPARE(get(u"RightSchDown.php"_s, u"ID=7&FLG=SID"_s), u"SUCCESS:<BR>3<BR>4<BR>"_s);
        QCOMPARE(viewRightsOf(YangLi), u"3;4"_s);

        // Emptying staff 4's RID list takes 4 out of every SID list: YangLi keeps only 3 and
        // WangFang, who saw only 4, is left with nothing.
        QCOMPARE(post(u"RightSchModi.php"_s, u"ID=4&FLG=RID&Buf="_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(get(u"RightSchDown.php"_s, u"ID=4&FLG=RID"_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(viewRightsOf(YangLi), u"3"_s);
        QCOMPARE(viewRightsOf(WangFang), QString());
        // Giving staff 4 to 3 and 5 through RID shows up in both WangFang's and ChenJing's own
        // lines.
        QCOMPARE(post(u"RightSchModi.php"_s, u"ID=4&FLG=RID&Buf=3;5"_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(viewRightsOf(WangFang), u"4"_s);
        QCOMPARE(viewRightsOf(ChenJing), u"4"_s);
    }

    void administrators()
    {
        QCOMPARE(get(u"AdminDown.php"_s, QString()), u"管理员:1<BR>SUCCESS:<BR>1<BR>"_s);
        // The list includes the signed-in administrator (1), so the replacement is allowed and
        // makes LiMing an administrator too.
        QCOMPARE(get(u"AdminEdit.php"_s, u"ID=2;1"_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(get(u"AdminDown.php"_s, QString(), LiMing), u"管理员:2<BR>SUCCESS:<BR>1<BR>2<BR>"_s);
        const QString signIn = Http(server.url(u"/task/e000001/StaffVal.php?LName=liming&PSD="_s + MD5Hex(u"123456"_s)
                                               + u'&' + Token(1, DemoPassword)))
                                   .payload();
        // The eighth "|+|" field of LiMing's sign-in reply reads "True" once LiMing is an
        // administrator.
        QCOMPARE(signIn.section(u"|+|"_s, 7, 7), u"True"_s);

        // The second administrator takes the first one's rights away.
        QCOMPARE(get(u"AdminEdit.php"_s, u"ID=2"_s, LiMing), u"SUCCESS:<BR>"_s);
        // Admin, now dropped, gets the refusal on the administrators' list.
        QCOMPARE(get(u"AdminDown.php"_s, QString()), NotAdmin);
        QCOMPARE(get(u"AdminEdit.php"_s, u"ID=1;2"_s, LiMing), u"SUCCESS:<BR>"_s);
        // Admin, restored by LiMing, keeps only itself, which returns the state these tests began
        // with.
        QCOMPARE(get(u"AdminEdit.php"_s, u"ID=1"_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(get(u"AdminDown.php"_s, QString()), u"管理员:1<BR>SUCCESS:<BR>1<BR>"_s);
    }

    void staffOrder()
    {
        // The order text goes through EncodeFormText because ';' and '|' appear in the form body;
        // Ord.txt returns it as stored, followed by "<BR>".
        QCOMPARE(post(u"OrdUp.php"_s, u"Ord="_s + EncodeFormText(u"4;1;2;3||8;1;7"_s)), u"SUCCESS:<BR>"_s);
        QCOMPARE(order(), u"4;1;2;3||8;1;7<BR>"_s);
        QCOMPARE(post(u"OrdUp.php"_s, u"Ord=||"_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(order(), u"||<BR>"_s);
    }

    // A statement of the write fails after others of it ran: the transaction takes them back.
    void failedWriteChangesNothing_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("failing");  // the trigger's event

        // Each trigger fails a statement on a table the page writes, after its other statements
        // may have run.
        QTest::newRow("staff deletion") << u"StaffDel.php"_s << true << u"ID=7"_s << u"BEFORE DELETE ON view_right"_s;
        QTest::newRow("view rights replaced")
            << u"RightSchModi.php"_s << true << u"ID=7&FLG=SID&Buf=4;5"_s << u"BEFORE INSERT ON view_right"_s;
        QTest::newRow("department deletion")
            << u"DepDel.php"_s << false << u"ID=3"_s << u"BEFORE DELETE ON department"_s;
        QTest::newRow("administrators replaced") << u"AdminEdit.php"_s << false << u"ID=1;2"_s
                                                 << u"BEFORE UPDATE OF is_admin ON staff WHEN NEW.is_admin = 1"_s;
        QTest::newRow("staff record with a new password")
            << u"StaffModi.php"_s << true
            << u"ID=8&Name=周强二&LName=zq&SPSD=%1&Email=&Mobile=&Memo="_s.arg(MD5Hex(u"x"_s))
            << u"BEFORE UPDATE OF pw_hash ON staff"_s;
    }

    void failedWriteChangesNothing()
    {
        QFETCH(QString, page);
        QFETCH(bool, posted);
        QFETCH(QString, fields);
        QFETCH(QString, failing);
        // RAISE(ABORT) makes the server's statement fail; the trigger is created through the
        // test's own connection on the same database file.
        QVERIFY(db->exec(u"CREATE TRIGGER fail_midway %1 BEGIN SELECT RAISE(ABORT, 'injected'); END"_s.arg(failing)));
        // Taken after the trigger exists, since the trigger itself is not in the fingerprinted
        // tables.
        const QByteArray before = fingerprint();
        const QString reply = posted ? post(page, fields) : get(page, fields);
        // Dropped before the comparisons, so a failing row does not leave the trigger in place for
        // the rows after it.
        QVERIFY(db->exec(u"DROP TRIGGER fail_midway"_s));
        // The client sees only a general internal error, whatever statement failed.
        QCOMPARE(reply, u"ERROR:服务器内部错误，请稍后再试<BR>"_s);
        QCOMPARE(fingerprint(), before);
    }
};

QTEST_GUILESS_MAIN(ServerRightsPagesTest)
#include "ServerRightsPagesTest.moc"
