// StaffDown.php, StaffModi.php, StaffDel.php and PSDModi.php of a live zentrel-server with
// the demo company, and the provider's CusModi.php and StaffModi.php: what each changes in
// the organisation download, the sign-in and the company record.

#include "ServerProcess.h"

#include <QTest>

namespace {

// Checks company 1's staff pages and the provider's pages on a running server with the demo data.
// Each request carries a staff sign-in plus the company token, and the test reads back the framed
// payload. get and getAs send GETs, and post sends GBK form posts to the company or provider
// folder. signIn, organisation and companyRecord observe the effects, and a ServerDatabase opened
// on the server reads or seeds rows no page exposes. Slots run in declaration order on one server
// and change it as they go: a member is added, another deleted, a password changed, and the
// company password renewed, with companyPassword following it.
const QString DemoPassword = u"demo2024"_s;
// Sign-in passwords of the demo administrator and of every other demo staff member, as PasswordOf
// chooses between them.
const QString AdminPassword = u"admin123"_s;
const QString StaffPassword = u"123456"_s;
// The reply expected whenever a non-administrator calls an administrator page.
const QString NotAdmin = u"ERROR:只有管理员才能执行此操作<BR>"_s;
using Fields = QList<std::pair<QString, QString>>;

// Demo staff numbers. LiMing and ZhaoLei sign in as non-administrators.
enum Staff { Admin = 1, LiMing = 2, ZhaoLei = 4, YangLi = 7, ZhouQiang = 8 };

// Every number but Admin gets StaffPassword, so once ownPassword changes ZhaoLei's password, get
// as ZhaoLei still sends the old one.
QString PasswordOf(int staff)
{
    return staff == Admin ? AdminPassword : StaffPassword;
}

}  // namespace

class ServerStaffPagesTest : public QObject {
    Q_OBJECT

    ServerProcess server;
    // Optional so it is opened only after the server starts and closed before it stops.
    std::optional<ServerDatabase> db;
    // Starts as the demo company password. companyNameAndPassword switches it after renewing the
    // password on the server, so later tokens keep verifying.
    QString companyPassword = DemoPassword;

    // Every page here needs both a staff sign-in and a token for company 1.
    QString signedIn(int staff, const QString& password) const
    {
        return Credentials(staff, password) + u'&' + Token(1, companyPassword);
    }

    QString get(const QString& page, const QString& query, int staff = Admin) const
    {
        return getAs(page, query, staff, PasswordOf(staff));
    }

    QString getAs(const QString& page, const QString& query, int staff, const QString& password) const
    {
        // The sign-in goes first, and query is appended raw, so it must already be encoded.
        return Http(server.url(u"/task/e000001/"_s + page + u'?' + signedIn(staff, password) + u'&' + query)).payload();
    }

    // A form post as the client makes it; the provider's pages when `provider`.
    QString post(const QString& page, const Fields& fields, int staff = Admin, bool provider = false) const
    {
        // Fields are appended in order with each value form-encoded, and the whole body is sent as
        // GBK like the client's posts.
        QString body = signedIn(staff, PasswordOf(staff));
        for (const auto& [key, value] : fields)
            body += u'&' + key + u'=' + EncodeFormText(value);
        // Provider pages sit under /task/TaskServer/, and company pages under company 1's folder.
        const QString folder = provider ? u"/task/TaskServer/"_s : u"/task/e000001/"_s;
        return Http(server.url(folder + page), ToGbk(body)).payload();
    }

    // A GET of a provider page as the given staff member, with that member's password.
    QString provider(const QString& page, const QString& query, int staff = Admin) const
    {
        return Http(
                   server.url(u"/task/TaskServer/"_s + page + u'?' + signedIn(staff, PasswordOf(staff)) + u'&' + query))
            .payload();
    }

    // The administrator's organisation download; tests compare it before and after a change.
    QString organisation() const { return get(u"DepAllDown.php"_s, QString()); }

    // The staff number StaffVal.php signs in, or its refusal.
    QString signIn(const QString& login, const QString& password) const
    {
        const QString payload = Http(server.url(u"/task/e000001/StaffVal.php?LName="_s + EncodeQueryText(login)
                                                + u"&PSD="_s + MD5Hex(password) + u'&' + Token(1, companyPassword)))
                                    .payload();
        // A success payload starts with SUCCESS:<BR>, 12 characters, and the staff number is the
        // first |+| field after it. Any other payload is returned whole so tests can compare the
        // refusal.
        return payload.startsWith(u"SUCCESS:<BR>"_s) ? payload.mid(12).section(u"|+|"_s, 0, 0) : payload;
    }

    // The company record from CusVal.php under the current company password. Its login list
    // reflects staff being added, renamed and removed.
    QString companyRecord() const
    {
        return Http(server.url(u"/task/TaskServer/CusVal.php?"_s + Token(1, companyPassword))).payload();
    }

    // A StaffModi.php form. ID 0 creates a member and an existing ID edits one; an empty SPSD
    // leaves the password as it was.
    static Fields Record(const QString& id, const QString& name, const QString& login, const QString& digest)
    {
        return {{u"ID"_s, id},         {u"Name"_s, name},         {u"LName"_s, login},
                {u"SPSD"_s, digest},   {u"Email"_s, u"a@b.cn"_s}, {u"Mobile"_s, u"139"_s},
                {u"Memo"_s, QString()}};
    }

    // One value from the server's database, for columns no page reports.
    QVariant stored(const QString& sql) const { return db->value(sql); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // emplace opens the started server's database, so it must come after start.
        QVERIFY(db.emplace(server).isOpen());
    }

    void cleanupTestCase()
    {
        // Closes the database before the server is stopped.
        db.reset();
        QCOMPARE(server.stop(), 0);
    }

    // StaffDown.php lets a non-administrator read a colleague. The record splits on <BR> into ten
    // parts: 3 departments, 5 role, 7 creation time, 8 memo, and an empty last part after the
    // trailing <BR>.
    void staffRecord()
    {
        const QStringList record = get(u"StaffDown.php"_s, u"ID=8"_s, LiMing).split(u"<BR>"_s);
        QCOMPARE(record.size(), 10);
        QCOMPARE(
            record.mid(0, 7),
            QStringList({u"8"_s, u"周强"_s, u"zhouqiang"_s, u"技术部、销售部"_s, QString(), u"员工"_s, QString()}));
        QVERIFY(QDateTime::fromString(record[7], u"yyyy-MM-dd HH:mm:ss"_s).isValid());
        // Field 5 for staff 1 is the administrator role label, unlike the ordinary label in the
        // row above.
        QCOMPARE(get(u"StaffDown.php"_s, u"ID=1"_s, ZhaoLei).section(u"<BR>"_s, 5, 5), u"管理员"_s);
        QCOMPARE(get(u"StaffDown.php"_s, u"ID=99"_s), u"ERROR:该员工不存在<BR>"_s);
    }

    void newStaffSignsInAndIsEdited()
    {
        // The name has spaces around it and must be stored trimmed. The digest is lower case and
        // still accepted. The memo mixes a line break, a percent sign, an ampersand and a literal
        // <BR> to test encoding and escaping.
        const QString created = post(u"StaffModi.php"_s,
                                     {{u"ID"_s, u"0"_s},
                                      {u"Name"_s, u" 小明 "_s},
                                      {u"LName"_s, u"xiao.ming"_s},
                                      {u"SPSD"_s, MD5Hex(u"pw-1"_s).toLower()},
                                      {u"Email"_s, u"xm@example.cn"_s},
                                      {u"Mobile"_s, u"13900000000"_s},
                                      {u"Memo"_s, u"第一行\r\n第二行 50% & <BR>"_s}});
        QVERIFY2(created.startsWith(u"SUCCESS:"_s), qPrintable(created));
        // The reply is SUCCESS:, then the new number, then <BR>; mid(8) drops the prefix and
        // chopped(4) drops <BR>, e.g. SUCCESS:9<BR> gives 9.
        const QString id = created.mid(8).chopped(4);
        QVERIFY(id.toInt() > ZhouQiang);
        // The new member appears in the download, can sign in with the password behind the posted
        // digest, and is appended to the company record's login list.
        QVERIFY(organisation().contains(id + u"[+]小明[+]xiao.ming<BR>"_s));
        QCOMPARE(signIn(u"xiao.ming"_s, u"pw-1"_s), id);
        QVERIFY(companyRecord().contains(u";zhouqiang;xiao.ming;<BR>"_s));
        // The memo keeps its line break, but <BR> comes back as full-width brackets so it cannot
        // split the <BR>-separated reply.
        QCOMPARE(get(u"StaffDown.php"_s, u"ID="_s + id, ZhaoLei),
                 id + u"<BR>小明<BR>xiao.ming<BR><BR>13900000000<BR>员工<BR>xm@example.cn<BR>"_s
                     + stored(u"SELECT created_at FROM staff WHERE id = "_s + id).toString()
                     + u"<BR>第一行\r\n第二行 50% & ＜BR＞<BR>"_s);

        // Saved untouched, the password box sends no digest: the password stays.
        QCOMPARE(post(u"StaffModi.php"_s, Record(id, u"小明二"_s, u"xm"_s, QString())), u"SUCCESS:"_s + id + u"<BR>"_s);
        // Renaming the login moves the sign-in: the new login works with the old password, and the
        // old login is refused.
        QVERIFY(organisation().contains(id + u"[+]小明二[+]xm<BR>"_s));
        QCOMPARE(signIn(u"xm"_s, u"pw-1"_s), id);
        QCOMPARE(signIn(u"xiao.ming"_s, u"pw-1"_s), u"ERROR:用户名或密码错误<BR>"_s);
        QVERIFY(companyRecord().contains(u";zhouqiang;xm;<BR>"_s));

        // A digest in SPSD does replace the password.
        QCOMPARE(post(u"StaffModi.php"_s, Record(id, u"小明二"_s, u"xm"_s, MD5Hex(u"pw-2"_s))),
                 u"SUCCESS:"_s + id + u"<BR>"_s);
        QCOMPARE(signIn(u"xm"_s, u"pw-2"_s), id);
        QCOMPARE(signIn(u"xm"_s, u"pw-1"_s), u"ERROR:用户名或密码错误<BR>"_s);
    }

    // Each row breaks one StaffModi.php rule: a blank or overlong name, a login with a forbidden
    // character, a login of digits only, an overlong login, or a login already taken (ignoring
    // case, also when renaming an existing member onto it). Further rows cover a new account
    // without a digest, a password not in digest form, an unknown ID, an overlong memo and a
    // non-administrator poster.
    void staffModiRefused_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<int>("staff");
        QTest::addColumn<QString>("reply");

        const QString digest = MD5Hex(u"x"_s);
        const QString badLogin = u"ERROR:用户名不能含有空格、“&”、引号、“;”或“|”！<BR>"_s;
        const auto row = [&](const char* rule, const Fields& fields, const QString& reply) {
            QTest::newRow(rule) << fields << int(Admin) << reply;
        };
        row("name of spaces only", Record(u"0"_s, u"   "_s, u"ok"_s, digest), u"ERROR:员工姓名不能为空！<BR>"_s);
        // The name limit is 100 characters and, at 567, the memo limit 4000; one past either is
        // refused, naming the field.
        row("name of 101 characters", Record(u"0"_s, QString(101, u'名'), u"ok"_s, digest),
            u"ERROR:内容过长：Name<BR>"_s);
        row("login with a space", Record(u"0"_s, u"李雷"_s, u"li lei"_s, digest), badLogin);
        row("login with an ampersand", Record(u"0"_s, u"李雷"_s, u"li&lei"_s, digest), badLogin);
        row("login with a quote", Record(u"0"_s, u"李雷"_s, u"li'lei"_s, digest), badLogin);
        row("login of digits only", Record(u"0"_s, u"李雷"_s, u"12345"_s, digest),
            u"ERROR:用户姓名和用户名不能全为数字！<BR>"_s);
        row("login of 101 characters", Record(u"0"_s, u"李雷"_s, QString(101, u'l'), digest),
            u"ERROR:内容过长：LName<BR>"_s);
        row("login that exists, other case", Record(u"0"_s, u"李雷"_s, u"LiMing"_s, digest),
            u"ERROR:用户登录名称已经存在，不能重复！<BR>"_s);
        row("login of a colleague taken over", Record(u"8"_s, u"周强"_s, u"liming"_s, QString()),
            u"ERROR:用户登录名称已经存在，不能重复！<BR>"_s);
        row("new account without a password", Record(u"0"_s, u"李雷"_s, u"lilei"_s, QString()),
            u"ERROR:新用户必须设置密码<BR>"_s);
        row("password not a digest", Record(u"0"_s, u"李雷"_s, u"lilei"_s, u"123456"_s), u"ERROR:参数错误：SPSD<BR>"_s);
        row("account that does not exist", Record(u"99"_s, u"李雷"_s, u"lilei"_s, digest), u"ERROR:该员工不存在<BR>"_s);
        Fields longMemo = Record(u"0"_s, u"李雷"_s, u"lilei"_s, digest);
        longMemo.last().second = QString(4001, u'备');
        row("memo of 4001 characters", longMemo, u"ERROR:内容过长：Memo<BR>"_s);
        QTest::newRow("by a department manager")
            << Record(u"0"_s, u"李雷"_s, u"lilei"_s, digest) << int(LiMing) << NotAdmin;
    }

    // A refusal must change nothing: the organisation download and the company record are compared
    // before and after.
    void staffModiRefused()
    {
        QFETCH(Fields, fields);
        QFETCH(int, staff);
        QFETCH(QString, reply);
        const QString before = organisation();
        const QString record = companyRecord();
        QCOMPARE(post(u"StaffModi.php"_s, fields, staff), reply);
        QCOMPARE(organisation(), before);
        QCOMPARE(companyRecord(), record);
    }

    // 杨丽 leaves: her name stays in the tasks that name her, everything else of her goes.
    void deletedStaffLeavesHistory()
    {
        // First, the administrator cannot delete their own number, and a non-administrator cannot
        // delete anyone.
        QCOMPARE(post(u"StaffDel.php"_s, {{u"ID"_s, u"1"_s}}), u"ERROR:不能删除自己！<BR>"_s);
        QCOMPARE(post(u"StaffDel.php"_s, {{u"ID"_s, u"7"_s}}, LiMing), NotAdmin);
        // sSID lists staff as |id;, so this pattern finds tasks naming staff 7; that count must
        // survive the deletion.
        const qint64 tasksNamingHer = stored(u"SELECT COUNT(*) FROM task WHERE sSID LIKE '%|7;%'"_s).toLongLong();
        QVERIFY(tasksNamingHer > 0);
        QVERIFY(stored(u"SELECT COUNT(*) FROM view_right WHERE holder_id = 7"_s).toInt() > 0);
        // Seeds a task lock held by her so the test can see that deletion clears locks too.
        QVERIFY(db->exec(u"INSERT INTO task_lock (task_id, company_id, holder_id, expires_at) SELECT MIN(id), 1, 7, "
                         "4102444800 FROM task WHERE sSID LIKE '%|7;%'"_s));
        QCOMPARE(stored(u"SELECT COUNT(*) FROM task_lock WHERE holder_id = 7"_s).toInt(), 1);

        // After the deletion: she is gone from the download, her sign-in and signed-in pages are
        // refused, and StaffDown.php and a second delete report her missing. Her login also leaves
        // the company record and Ord.txt, and her view rights and locks go, while tasks keep
        // naming her.
        QCOMPARE(post(u"StaffDel.php"_s, {{u"ID"_s, u"7"_s}}), u"SUCCESS:<BR>"_s);
        const QString after = organisation();
        QVERIFY(!after.contains(u"杨丽"_s));
        QVERIFY(!after.contains(u"[+]7[+]"_s));
        QCOMPARE(signIn(u"yangli"_s, StaffPassword), u"ERROR:用户名或密码错误<BR>"_s);
        QCOMPARE(getAs(u"DepAllDown.php"_s, QString(), YangLi, StaffPassword), u"ERROR:用户验证失败，请重新登录<BR>"_s);
        QCOMPARE(get(u"StaffDown.php"_s, u"ID=7"_s), u"ERROR:该员工不存在<BR>"_s);
        QCOMPARE(post(u"StaffDel.php"_s, {{u"ID"_s, u"7"_s}}), u"ERROR:该员工不存在<BR>"_s);
        QVERIFY(!companyRecord().contains(u";yangli;"_s));
        // Ord.txt is read with the token alone; number 7 no longer appears in its second list.
        QCOMPARE(Http(server.url(u"/task/e000001/Ord.txt?"_s + Token(1, companyPassword))).payload(),
                 u"1;2;3;4||1;2;3;4;5;6;8<BR>"_s);
        QCOMPARE(stored(u"SELECT COUNT(*) FROM view_right WHERE holder_id = 7 OR owner_id = 7"_s).toInt(), 0);
        QCOMPARE(stored(u"SELECT COUNT(*) FROM task_lock WHERE holder_id = 7"_s).toInt(), 0);
        QCOMPARE(stored(u"SELECT COUNT(*) FROM task WHERE sSID LIKE '%|7;%'"_s).toLongLong(), tasksNamingHer);
        // Her staff row itself remains, with is_admin and active both zero.
        QCOMPARE(stored(u"SELECT is_admin + active FROM staff WHERE id = 7"_s).toInt(), 0);

        // Her login is free again, under a new number.
        const QString again = post(u"StaffModi.php"_s, Record(u"0"_s, u"杨丽"_s, u"yangli"_s, MD5Hex(u"new"_s)));
        // The new number is above 7, so the deleted number is not reused.
        QVERIFY2(again.startsWith(u"SUCCESS:"_s) && again.mid(8).chopped(4).toInt() > 7, qPrintable(again));
    }

    void ownPassword()
    {
        // ZhaoLei (4) may change only their own password. A SID of another member, an NPSD not in
        // digest form and a wrong old digest are each refused, and the old password keeps working
        // until the change succeeds.
        const QString change = u"SID=4&OPSD=%1&NPSD=%2"_s.arg(MD5Hex(StaffPassword), MD5Hex(u"654321"_s));
        QCOMPARE(get(u"PSDModi.php"_s, u"SID=5&OPSD=%1&NPSD=%2"_s.arg(MD5Hex(StaffPassword), MD5Hex(u"x"_s)), ZhaoLei),
                 u"ERROR:只能修改自己的密码<BR>"_s);
        QCOMPARE(get(u"PSDModi.php"_s, u"SID=4&OPSD=%1&NPSD=x"_s.arg(MD5Hex(StaffPassword)), ZhaoLei),
                 u"ERROR:参数错误：NPSD<BR>"_s);
        QCOMPARE(get(u"PSDModi.php"_s, u"SID=4&OPSD=%1&NPSD=%2"_s.arg(MD5Hex(u"wrong"_s), MD5Hex(u"x"_s)), ZhaoLei),
                 u"ERROR:原密码错误！<BR>"_s);
        QCOMPARE(signIn(u"zhaolei"_s, StaffPassword), u"4"_s);

        QCOMPARE(get(u"PSDModi.php"_s, change, ZhaoLei), u"SUCCESS:<BR>"_s);
        QCOMPARE(signIn(u"zhaolei"_s, u"654321"_s), u"4"_s);
        QCOMPARE(signIn(u"zhaolei"_s, StaffPassword), u"ERROR:用户名或密码错误<BR>"_s);
        // The old password is refused on other signed-in pages as well, not just StaffVal.php.
        QCOMPARE(getAs(u"DepAllDown.php"_s, QString(), ZhaoLei, StaffPassword),
                 u"ERROR:用户验证失败，请重新登录<BR>"_s);
    }

    void providerLoginList()
    {
        // The provider's StaffModi.php takes a semicolon list of logins from an administrator. A
        // digits-only login or one with a space gets the whole list refused.
        QCOMPARE(post(u"StaffModi.php"_s, {{u"Users"_s, u"admin;liming;xiao.ming"_s}}, Admin, true), u"SUCCESS:<BR>"_s);
        QCOMPARE(post(u"StaffModi.php"_s, {{u"Users"_s, u"admin;12345"_s}}, Admin, true),
                 u"ERROR:参数错误：Users<BR>"_s);
        QCOMPARE(post(u"StaffModi.php"_s, {{u"Users"_s, u"admin;li lei"_s}}, Admin, true),
                 u"ERROR:参数错误：Users<BR>"_s);
        QCOMPARE(post(u"StaffModi.php"_s, {{u"Users"_s, u"admin"_s}}, LiMing, true), NotAdmin);
    }

    void companyNameAndPassword()
    {
        // LiMing is refused as a non-administrator.
        QCOMPARE(provider(u"CusModi.php"_s, u"NName="_s + EncodeQueryText(u"示范科技 & 伙伴"_s), LiMing), NotAdmin);
        // The token alone, which every staff member can make, is not enough.
        QCOMPARE(Http(server.url(u"/task/TaskServer/CusModi.php?NName=x&"_s + Token(1, companyPassword))).payload(),
                 u"ERROR:用户验证失败，请重新登录<BR>"_s);
        // %20%20 decodes to a blank name, which is refused.
        QCOMPARE(provider(u"CusModi.php"_s, u"NName=%20%20"_s), u"ERROR:企业名称不能为空！<BR>"_s);
        QCOMPARE(provider(u"CusModi.php"_s, u"NName="_s + EncodeQueryText(u"示范科技 & 伙伴"_s)), u"SUCCESS:<BR>"_s);
        // The name is stored with its ampersand made full-width, as field 1 of the company record
        // shows.
        QCOMPARE(companyRecord().section(u"<BR>"_s, 1, 1), u"示范科技 ＆ 伙伴"_s);

        // renewed still has %2 open for OPSD: a wrong old company digest is refused, and the right
        // one renews the password.
        const QString renewed = u"NPSD=%1&OPSD=%2&SID=1"_s.arg(MD5Hex(u"new-company"_s));
        QCOMPARE(provider(u"CusModi.php"_s, renewed.arg(MD5Hex(u"wrong"_s))), u"ERROR:原密码错误！<BR>"_s);
        QCOMPARE(provider(u"CusModi.php"_s, u"NPSD=1234"_s), u"ERROR:参数错误：NPSD<BR>"_s);
        QCOMPARE(provider(u"CusModi.php"_s, renewed.arg(MD5Hex(DemoPassword))), u"SUCCESS:<BR>"_s);
        // Once renewed, a token with the old password is refused. companyPassword is then
        // switched, and the record and the download work again.
        QCOMPARE(companyRecord(), u"ERROR:企业ID或密码错误<BR>"_s);
        companyPassword = u"new-company"_s;
        QCOMPARE(companyRecord().section(u"<BR>"_s, 0, 0), u"1"_s);
        QVERIFY(organisation().startsWith(Marker::Depart));
    }

    // Last: leaves this address limited for a minute.
    void wrongOldPasswordsAreGuesses()
    {
        QString reply;
        // Sends distinct wrong old-password digests until the pause reply arrives, at most 30
        // times. Every reply must be either the wrong-password refusal or the pause, and the loop
        // must end on the pause.
        for (int i = 0; i < 30 && reply != u"ERROR:尝试过于频繁，请稍后再试<BR>"_s; ++i) {
            reply = get(u"PSDModi.php"_s, u"SID=2&OPSD=%1&NPSD=%2"_s.arg(MD5Hex(u"guess-%1"_s.arg(i)), MD5Hex(u"x"_s)),
                        LiMing);
            QVERIFY2(reply == u"ERROR:原密码错误！<BR>"_s || reply == u"ERROR:尝试过于频繁，请稍后再试<BR>"_s,
                     qPrintable(reply));
        }
        QCOMPARE(reply, u"ERROR:尝试过于频繁，请稍后再试<BR>"_s);
    }
};

QTEST_GUILESS_MAIN(ServerStaffPagesTest)
#include "ServerStaffPagesTest.moc"
