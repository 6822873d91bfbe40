/*
 * Tests MainWindowLogic and its helpers against a MainWindowFixture client: a loopback company
 * server serving an organisation, a two-line announcement and a logo, under a test clock set on a
 * Sunday at 09:30. Most slots construct the logic on the client's session and call load() first.
 * load creates the user's task and schedule tables, fills the tree and lists, starts the download
 * scheduler and fetches the announcement. Single slots change the server by registering another
 * reply for a page before acting, and c.count(page) counts the requests it received. Rules without
 * state, such as TipsDue, DownloadScheduler, TrayNotices and the payload parsers, are tested on
 * their own.
 */
#include "MainWindowFixture.h"

#include "store/Database.h"
#include "store/Params.h"
#include "tasks/TaskSync.h"
#include "ui/Announcement.h"
#include "ui/DownloadScheduler.h"
#include "ui/ListFilters.h"
#include "ui/Logo.h"
#include "ui/MainWindowLogic.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace MainWindowFixture;

namespace {

QByteArray FileContent(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields "<missing>", which never equals a real body or "OLD", so
    // its absence fails the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A task of the signed-in user (42) as TaskView.php sends it, executor 42, due at the
// given time, followed by the record terminator.
QString OwnWireTask(int id, const QString& due)
{
    // The fields are joined with Separator::TaskField. Only the ID and the due field vary, and the
    // other dates are fixed on Saturday 2024-03-09, the day before the clock's Sunday.
    return QStringList{QString::number(id), u"0|7;1|42;2|7;"_s, u"7"_s, u"周报"_s, QString(), QString(),
                       u"2024-03-09 09:00:00"_s, u"2024-03-09 09:00:00"_s, due, u"0000-00-00 00:00:00"_s,
                       u"0000-00-00 00:00:00"_s, u"2024-03-09 09:00:00"_s, u"0"_s, u"本职工作"_s, u"1"_s,
                       u"0"_s, QString(), QString(), QString(), u"||||||"_s, QString()}
               .join(Separator::TaskField) +
           Separator::TaskRecordEnd;
}

}  // namespace

class MainWindowLogicTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void periods_data();
    void periods();
    void loadOrder();
    void loadRestoresTheSplitter();
    void tipsRule_data();
    void tipsRule();
    void tipsShownOnce();
    void closeStoresTheSplitter();
    void adminCommands_data();
    void adminCommands();
    void departmentStructure();
    void downloadSchedule();
    void schedulerTicks();
    void resetData();
    void resetDataDeclined();
    void notices();
    void flashing();
    void announcementPayload_data();
    void announcementPayload();
    void announcementFailureKeepsTheStoredText();
    void logo_data();
    void logo();
    void ownLogoIsNotReplaced();
    void openSelected_data();
    void openSelected();
    void unopenedEditorHandsTheLockBack_data();
    void unopenedEditorHandsTheLockBack();
    void savedTaskIsListedAtOnce();
    void remindersFollowDownloadsEditorsAndTheWindow();
    void routineScheduleFollowsItsTable();
    void periodFollowsTheClock();
    void refusedPasswordStopsThePolling_data();
    void refusedPasswordStopsThePolling();
};

void MainWindowLogicTest::periods_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("maxDays");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate sunday = Sunday.date();
    // With MaxDays 180, "all" reaches from 180 days before today up to today.
    QTest::newRow("all, 180 days") << int(AllPeriod) << sunday << u"180"_s << sunday.addDays(-180) << sunday;
    // 30 days back from 2024-03-10 is 2024-02-09: 10 days to 02-29 in the leap February, then 20
    // more.
    QTest::newRow("all, 30 days") << int(AllPeriod) << sunday << u"30"_s << QDate(2024, 2, 9) << sunday;
    QTest::newRow("month") << int(ThisMonth) << sunday << QString() << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    // February 2024 is a leap month, so the month ends on the 29th.
    QTest::newRow("month, leap february") << int(ThisMonth) << QDate(2024, 2, 10) << QString() << QDate(2024, 2, 1)
                                          << QDate(2024, 2, 29);
    QTest::newRow("month, december") << int(ThisMonth) << QDate(2023, 12, 31) << QString() << QDate(2023, 12, 1)
                                     << QDate(2023, 12, 31);
    // Weeks start on Monday. On Sunday 03-10 the week runs from Monday 03-04 to that Sunday.
    QTest::newRow("week on a sunday") << int(ThisWeek) << sunday << QString() << QDate(2024, 3, 4) << sunday;
    QTest::newRow("week on a monday") << int(ThisWeek) << QDate(2024, 3, 4) << QString() << QDate(2024, 3, 4)
                                      << QDate(2024, 3, 10);
    // Tuesday 2024-01-02 falls in the week of Monday 01-01 to Sunday 01-07.
    QTest::newRow("week across the year") << int(ThisWeek) << QDate(2024, 1, 2) << QString() << QDate(2024, 1, 1)
                                          << QDate(2024, 1, 7);
    QTest::newRow("today") << int(Today) << sunday << QString() << sunday << sunday;
}

void MainWindowLogicTest::periods()
{
    QFETCH(int, choice);
    QFETCH(QDate, today);
    QFETCH(QString, maxDays);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    Client c;
    // 23:59 shows that the time of day does not shift the range.
    c.t.clock.set(QDateTime(today, QTime(23, 59)));
    // Rows without a MaxDays value leave the setting at its default.
    if (!maxDays.isEmpty())
        c.session.settings.set(MaxDaysSetting, maxDays);
    MainWindowLogic logic(c.session, false);
    logic.choosePeriod(MainWindowLogic::ColleaguePage, choice);
    QCOMPARE(logic.filter(MainWindowLogic::ColleaguePage).dates, (DateRange{from, to}));
    QCOMPARE(logic.filter(MainWindowLogic::ColleaguePage).period, choice);
    // Without load(), the other pages keep a default-constructed, empty range. The choice changes
    // only the page it names.
    QCOMPARE(logic.filter(MainWindowLogic::MyTasksPage).dates, DateRange());
}

void MainWindowLogicTest::loadOrder()
{
    Client c;
    // With true as the second argument, load adds the tray icon. loadRestoresTheSplitter uses
    // false and checks that it is absent.
    MainWindowLogic logic(c.session, true);
    int orgRequestsAtStart = -1;
    int announcementRequestsAtStart = -1;
    // Request counts are taken at the moment schedulerStarted fires, which fixes where the start
    // falls in the load sequence.
    connect(&logic, &MainWindowLogic::schedulerStarted, this, [&] {
        orgRequestsAtStart = c.count("DepAllDown.php");
        announcementRequestsAtStart = c.count("BtnDown.php");
    });
    logic.load();

    // The user's own task table is the six-digit staff ID. The schedule table adds company 1.
    QVERIFY(c.t.db.TableExists(u"000042"_s));
    QVERIFY(c.t.db.TableExists(u"T_1_000042"_s));
    QCOMPARE(logic.caption(), u"Zentrel工作项目管理软件3.03<张三><"_s + c.session.company.ServerAddress + u'>');
    QVERIFY(logic.tray().iconAdded());
    QCOMPARE(logic.tray().toolTip(), u"Zentrel工作项目管理软件"_s);

    QStringList keys;
    for (const OrgTreeNode& node : logic.tree())
        keys << node.key;
    // Staff 7 follows department 5, which holds him. Staff 42, in no department, comes last under
    // the company root.
    QCOMPARE(keys, (QStringList{u"E0"_s, u"E5"_s, u"S7"_s, u"S42"_s}));
    // The signed-in user, 42, is not among his own colleagues.
    QCOMPARE(logic.colleagues(), (QList<OrgBoxItem>{{7, u"王五"_s}}));
    QCOMPARE(logic.departments(), (QList<OrgBoxItem>{{5, u"销售部"_s}}));

    // The scheduler starts after the organisation and before the announcement.
    QCOMPARE(orgRequestsAtStart, 1);
    QCOMPARE(announcementRequestsAtStart, 0);
    QCOMPARE(logic.bulletin(), u"第一行\r\n第二行"_s);
    QCOMPARE(GetParam(c.t.db, ParamName::Announcement), logic.bulletin());
    // The scheduler is left at its reset time, so the first tick downloads.
    QCOMPARE(logic.scheduler().lastDownload(), DownloadScheduler::resetTime());

    QVERIFY(!logic.loading());
    for (int page = 0; page < MainWindowLogic::PageCount; ++page)
        QCOMPARE(logic.filter(page).dates, (DateRange{Sunday.date().addDays(-180), Sunday.date()}));
    QCOMPARE(logic.currentPage(), int(MainWindowLogic::MyTasksPage));
    QCOMPARE(logic.fontSize(), 9);
    QVERIFY(c.t.prompter.shown.isEmpty());
}

void MainWindowLogicTest::loadRestoresTheSplitter()
{
    Client c;
    MainWindowLogic designed(c.session, false);
    designed.load();
    // With no stored position, the splitter gets its design value.
    QCOMPARE(designed.splitterLeft(), int(MainWindowLogic::DesignSplitterLeft));

    // A stored position is read back on the next load.
    SetParam(c.t.db, ParamName::SplitterPosition, u"312"_s);
    MainWindowLogic restored(c.session, false);
    restored.load();
    QCOMPARE(restored.splitterLeft(), 312);
    QVERIFY(!restored.tray().iconAdded());
}

void MainWindowLogicTest::tipsRule_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("due");
    // An administrator with 5 tree nodes and no stored flag gets the tips. At 6 nodes (next row)
    // he does not.
    QTest::newRow("first run") << QString() << 5 << true << true;
    QTest::newRow("six nodes") << QString() << 6 << true << false;
    QTest::newRow("not an administrator") << QString() << 1 << false << false;
    // The stored flag 不显示 suppresses the tips regardless of the other inputs.
    QTest::newRow("shown before") << u"不显示"_s << 1 << true << false;
}

void MainWindowLogicTest::tipsRule()
{
    QFETCH(QString, param);
    QFETCH(int, nodes);
    QFETCH(bool, admin);
    QFETCH(bool, due);
    QCOMPARE(TipsDue(param, nodes, admin), due);
}

void MainWindowLogicTest::tipsShownOnce()
{
    Client c;
    MainWindowLogic first(c.session, false);
    first.load();
    QVERIFY(first.tipsVisible());
    // Showing the tips stores 不显示 at once, so the second load below shows nothing.
    QCOMPARE(GetParam(c.t.db, ParamName::TipsShown), u"不显示"_s);
    first.hideTips();
    QVERIFY(!first.tipsVisible());

    MainWindowLogic second(c.session, false);
    second.load();
    QVERIFY(!second.tipsVisible());
}

void MainWindowLogicTest::closeStoresTheSplitter()
{
    Client c;
    MainWindowLogic logic(c.session, true);
    logic.load();
    logic.setSplitterLeft(250);
    // false keeps the window open, yet the splitter position is stored and the tray icon stays.
    QVERIFY(!logic.closeRequested(false));
    QCOMPARE(GetParam(c.t.db, ParamName::SplitterPosition), u"250"_s);
    QVERIFY(logic.tray().iconAdded());

    logic.setSplitterLeft(260);
    // true closes: the position is stored and the tray icon is removed.
    QVERIFY(logic.closeRequested(true));
    QCOMPARE(GetParam(c.t.db, ParamName::SplitterPosition), u"260"_s);
    QVERIFY(!logic.tray().iconAdded());
}

void MainWindowLogicTest::adminCommands_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("administrator") << true << u"0"_s << true << true;
    // Non-administrators with setting "0" do not see the administration commands at all.
    QTest::newRow("staff, 不显示") << false << u"0"_s << false << false;
    // With setting "1" they see them, but disabled.
    QTest::newRow("staff, 显示无效状态") << false << u"1"_s << true << false;
}

void MainWindowLogicTest::adminCommands()
{
    QFETCH(bool, admin);
    QFETCH(QString, setting);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    Client c(admin);
    c.session.settings.set(HideRestrictedSetting, setting);
    MainWindowLogic logic(c.session, false);
    QCOMPARE(logic.adminCommandState().visible, visible);
    QCOMPARE(logic.adminCommandState().enabled, enabled);
}

void MainWindowLogicTest::departmentStructure()
{
    // Sales (5) with North (6) under it; Wang (7) in both, so his node under North is E6_2.
    OrgTree tree = {
        {u"E0"_s, u"公司"_s, QString(), QString(), OrgImage::Company, true},
        {u"E5"_s, u"销售部"_s, u"E0"_s, QString(), OrgImage::Department, false},
        {u"S7"_s, u"王五"_s, u"E5"_s, QString(), OrgImage::Staff, true},
        {u"E6"_s, u"北区"_s, u"E5"_s, QString(), OrgImage::Department, true},
        {u"E6_2"_s, u"王五"_s, u"E6"_s, QString(), OrgImage::Staff, false},
        {u"S9"_s, u"赵六"_s, u"E0"_s, QString(), OrgImage::Staff, false},
    };
    // Only the company root and the department directly under it end up expanded. The nested
    // department E6 and every staff node are collapsed whatever their starting state.
    ShowDepartmentStructure(tree);
    QStringList expanded;
    for (const OrgTreeNode& node : tree)
        if (node.expanded)
            expanded << node.key;
    QCOMPARE(expanded, (QStringList{u"E0"_s, u"E5"_s}));
}

void MainWindowLogicTest::downloadSchedule()
{
    const QDateTime t0(QDate(2024, 3, 10), QTime(10, 0));
    DownloadScheduler scheduler;
    // The first tick always downloads and records its time.
    QVERIFY(scheduler.tick(t0, 60));
    QCOMPARE(scheduler.lastDownload(), t0);
    // 59 seconds after the last download is too early. At 60 it downloads, and 61 seconds after t0
    // is then only 1 second after that.
    QVERIFY(!scheduler.tick(t0.addSecs(59), 60));
    QVERIFY(scheduler.tick(t0.addSecs(60), 60));
    QVERIFY(!scheduler.tick(t0.addSecs(61), 60));
    // A clock set back must not stop the downloads until it catches up.
    QVERIFY(scheduler.tick(t0.addDays(-1), 60));
    QVERIFY(!scheduler.tick(t0.addDays(-1).addSecs(30), 60));
    // After reset the next tick downloads whatever the time.
    scheduler.reset();
    QVERIFY(scheduler.tick(t0.addDays(-1).addSecs(31), 60));
}

void MainWindowLogicTest::schedulerTicks()
{
    Client c;
    MainWindowLogic logic(c.session, false);
    logic.load();
    QSignalSpy due(&logic, &MainWindowLogic::taskDownloadDue);

    // The first tick emits taskDownloadDue and fetches the logo once into the data directory.
    logic.clearOBJTick();
    QCOMPARE(due.size(), 1);
    QCOMPARE(c.count("logo.jpg"), 1);
    QCOMPARE(logic.logoPicture(), QDir(c.t.dir.path()).filePath(u"logo.jpg"_s));

    // 59 more seconds emit nothing. One more second reaches the 60-second interval and emits
    // again.
    c.t.clock.advanceSecs(59);
    logic.clearOBJTick();
    QCOMPARE(due.size(), 1);
    c.t.clock.advanceSecs(1);
    logic.clearOBJTick();
    QCOMPARE(due.size(), 2);

    // "立即更新" downloads at once and says when that failed.
    const int views = c.count("TaskView.php");
    // The fixture registers no TaskView.php page. An immediate download therefore fails, shows the
    // network error and leaves the logic offline, and the logo is not fetched again.
    logic.downloadNow();
    QVERIFY(c.count("TaskView.php") > views);
    QCOMPARE(c.t.prompter.shown.constLast(), u"任务更新失败：网络错误！"_s);
    QVERIFY(logic.offline());
    QCOMPARE(c.count("logo.jpg"), 1);
}

void MainWindowLogicTest::resetData()
{
    Client c;
    LocalDatabase& db = c.t.db;
    MainWindowLogic logic(c.session, false);
    logic.load();
    // Tables for another staff member and a department, created with TK's structure, so the reset
    // can be seen to drop them.
    for (const QString& table : {u"000042"_s, u"000007"_s, u"D_1_5"_s})
        QVERIFY(db.CopyTableStructure(u"TK"_s, table));
    QVERIFY(db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON) VALUES (3, 'x')"_s));
    QVERIFY(db.ExecuteSql(u"INSERT INTO [T_1_000042] (MID, Tit) VALUES (1, '周报')"_s));
    QVERIFY(db.ExecuteSql(u"INSERT INTO [模板] (sTCON) VALUES ('模板任务')"_s));
    // A parameter that the reset must keep.
    SetParam(db, u"更新任务ID号"_s, u"3"_s);
    logic.grid(0).setColumns({u"nID"_s}, {u"编号"_s}, 0);
    logic.grid(0).appendRow({u"3"_s});
    logic.grid(2).setColumns({u"nID"_s}, {u"编号"_s}, 0);
    logic.grid(2).appendRow({u"9"_s});

    // No yes/no answer is queued here, and the reset runs through (compare resetDataDeclined).
    logic.resetData();

    // One message is shown. Other staff and department tables are dropped, and the own task and
    // schedule tables are kept but emptied.
    QCOMPARE(c.t.prompter.shown.size(), 1);
    QVERIFY(!db.TableExists(u"000007"_s));
    QVERIFY(!db.TableExists(u"D_1_5"_s));
    QVERIFY(db.TableExists(u"000042"_s));
    QVERIFY(db.TableExists(u"T_1_000042"_s));
    QCOMPARE(db.CountRecords(u"000042"_s), 0);
    QCOMPARE(db.CountRecords(u"T_1_000042"_s), 0);
    // 模板 and the parameter survive the reset, and a backup file is left in the data directory.
    QCOMPARE(db.CountRecords(u"模板"_s), 1);
    QCOMPARE(GetParam(db, u"更新任务ID号"_s), u"3"_s);
    QVERIFY(QFile::exists(QDir(c.t.dir.path()).filePath(u"backup"_s)));
    // Every page's grid is emptied along with the data.
    for (int page = 0; page < MainWindowLogic::PageCount; ++page)
        QCOMPARE(logic.grid(page).rowCount(), 0);
}

void MainWindowLogicTest::resetDataDeclined()
{
    Client c;
    MainWindowLogic logic(c.session, false);
    logic.load();
    QVERIFY(c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON) VALUES (3, 'x')"_s));
    logic.grid(0).setColumns({u"nID"_s}, {u"编号"_s}, 0);
    logic.grid(0).appendRow({u"3"_s});
    // The queued "no" declines the reset. Table and grid stay as they were.
    c.t.prompter.yesNo.enqueue(false);

    logic.resetData();

    QCOMPARE(c.t.db.CountRecords(u"000042"_s), 1);
    QCOMPARE(logic.grid(0).rowCount(), 1);
}

void MainWindowLogicTest::notices()
{
    TrayNotices tray;
    // Adding the icon creates one entry, titled 新任务通知. It does not count while it has no text.
    tray.addTrayIcon();
    QCOMPARE(tray.notices().size(), 1);
    QCOMPARE(tray.notices().first().title, u"新任务通知"_s);
    QCOMPARE(tray.noticeCount(), 0);
    QVERIFY(!tray.flashing());

    // Each notice posted with false adds an entry, raises the count in the tooltip and starts
    // flashing.
    tray.PostNotice(u"更新任务通知"_s, u"更新工作任务数：3条"_s, false);
    QCOMPARE(tray.toolTip(), u"您共有1条消息！"_s);
    QVERIFY(tray.flashing());
    tray.PostNotice(u"更新任务通知"_s, u"更新工作任务数：1条"_s, false);
    QCOMPARE(tray.toolTip(), u"您共有2条消息！"_s);
    // The first entry counts once it carries a text, and a replacement adds no entry.
    tray.PostNotice(QString(), u"有新任务"_s, true);
    QCOMPARE(tray.toolTip(), u"您共有3条消息！"_s);
    tray.PostNotice(QString(), u"又有新任务"_s, true);
    QCOMPARE(tray.notices().size(), 3);
    QCOMPARE(tray.noticeCount(), 3);

    // Without a tray icon, notices are still counted, but nothing flashes.
    TrayNotices withoutIcon;
    withoutIcon.PostNotice(u"更新任务通知"_s, u"更新工作任务数：1条"_s, false);
    QCOMPARE(withoutIcon.noticeCount(), 1);
    QVERIFY(!withoutIcon.flashing());
}

void MainWindowLogicTest::flashing()
{
    // The flash tag text and "0" both lead to state 1, and "1" leads to 0.
    QCOMPARE(TrayNotices::nextFlashState(u"托盘图标闪动"_s), 1);
    QCOMPARE(TrayNotices::nextFlashState(u"0"_s), 1);
    QCOMPARE(TrayNotices::nextFlashState(u"1"_s), 0);

    TrayNotices tray;
    tray.addTrayIcon();
    tray.PostNotice(u"更新任务通知"_s, u"更新工作任务数：1条"_s, false);
    QCOMPARE(tray.flashTag(), u"托盘图标闪动"_s);
    QList<bool> shown;
    // Each tick toggles the icon, starting with the alternate one shown.
    for (int tick = 0; tick < 4; ++tick) {
        tray.flashTick();
        shown << tray.alternateIconShown();
    }
    QCOMPARE(shown, (QList<bool>{true, false, true, false}));

    tray.flashTick();
    // Restoring the window stops the flashing and shows the normal icon. A new notice starts it
    // again from the alternate icon.
    tray.restored();
    QVERIFY(!tray.flashing());
    QVERIFY(!tray.alternateIconShown());
    tray.PostNotice(u"更新任务通知"_s, u"更新工作任务数：1条"_s, false);
    tray.flashTick();
    QVERIFY(tray.alternateIconShown());
}

void MainWindowLogicTest::announcementPayload_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    // Lines separated by <+> come back joined with CRLF.
    QTest::newRow("two lines") << u"SUCCESS:第一行<+>第二行<BR>"_s << true << u"第一行\r\n第二行"_s;
    // SUCCESS with no text gives an empty announcement, not a missing one.
    QTest::newRow("empty") << u"SUCCESS:<BR>"_s << true << QString();
    // A payload without the SUCCESS: prefix gives no value.
    QTest::newRow("no success") << u"公告<BR>"_s << false << QString();
}

void MainWindowLogicTest::announcementPayload()
{
    QFETCH(QString, payload);
    QFETCH(bool, found);
    QFETCH(QString, text);
    const std::optional<QString> announcement = AnnouncementFromPayload(payload);
    QCOMPARE(announcement.has_value(), found);
    if (found)
        QCOMPARE(*announcement, text);
    // BulletinLine joins the lines with a single space and drops the trailing line break.
    QCOMPARE(BulletinLine(u"第一行\r\n第二行\n"_s), u"第一行 第二行"_s);
}

void MainWindowLogicTest::announcementFailureKeepsTheStoredText()
{
    Client c;
    // The server answers the announcement request with an error.
    c.server.on(Folder + "BtnDown.php", HttpFixture::Reply{FrameReply(u"ERROR:出错<BR>"_s)});
    SetParam(c.t.db, ParamName::Announcement, u"旧公告"_s);
    // With false, the failure is silent. With true (next), it shows 公告下载失败！. The stored text is
    // kept either way.
    QVERIFY(!DownloadAnnouncement(c.session, false));
    QVERIFY(c.t.prompter.shown.isEmpty());
    QVERIFY(!DownloadAnnouncement(c.session, true));
    QCOMPARE(c.t.prompter.shown, QStringList{u"公告下载失败！"_s});
    QCOMPARE(GetParam(c.t.db, ParamName::Announcement), u"旧公告"_s);
}

void MainWindowLogicTest::logo_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("replaced");
    // The two picture bodies with status 200 replace the old file. An error status, or 200 with an
    // empty body, leaves it.
    QTest::newRow("jpeg") << Logo << 200 << true;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n....") << 200 << true;
    QTest::newRow("not found") << QByteArray("<html>404 Not Found</html>") << 404 << false;
    QTest::newRow("an error page") << QByteArray("<html>Internal error</html>") << 500 << false;
    QTest::newRow("empty") << QByteArray() << 200 << false;
}

void MainWindowLogicTest::logo()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, replaced);
    Client c;
    HttpFixture::Reply reply{body};
    reply.status = status;
    c.server.on(Folder + "logo.jpg", reply);
    const QDir dir(c.t.dir.path());
    // An old file is written first, so an untouched logo can be told apart from a replaced one.
    QVERIFY(WriteFile(dir.filePath(u"logo.jpg"_s), "OLD"));

    // Returns the written path, or an empty string when nothing was replaced.
    const QString written = DownloadLogo(c.session, dir.path());

    QCOMPARE(written, replaced ? dir.filePath(u"logo.jpg"_s) : QString());
    QCOMPARE(FileContent(dir.filePath(u"logo.jpg"_s)), replaced ? body : QByteArray("OLD"));
    // No logo.tmp is left behind in any case.
    QVERIFY(!QFile::exists(dir.filePath(u"logo.tmp"_s)));
    // The address lies in company 1's folder on the fixture server.
    QCOMPARE(LogoAddress(c.session), c.server.url(u"/task/e000001/logo.jpg"_s));
}

void MainWindowLogicTest::ownLogoIsNotReplaced()
{
    Client admin;
    MainWindowLogic logic(admin.session, false);
    const QString own = QDir(admin.t.dir.path()).filePath(u"own.png"_s);
    QVERIFY(WriteFile(own, "picture"));
    // With LogoAutoUpdate set and a picture of the user's own stored as LogoPicture, the tick
    // fetches nothing and keeps that picture.
    SetParam(admin.t.db, ParamName::LogoAutoUpdate, u"1"_s);
    SetParam(admin.t.db, ParamName::LogoPicture, own);
    logic.clearOBJTick();
    QCOMPARE(admin.count("logo.jpg"), 0);
    QCOMPARE(logic.logoPicture(), own);

    Client staff(false);
    MainWindowLogic staffLogic(staff.session, false);
    staffLogic.clearOBJTick();
    // Non-administrators get no logo tooltip.
    QVERIFY(staffLogic.logoToolTip().isEmpty());
    MainWindowLogic adminLogic(staff.session, false);
    // IsAdmin is set after the logic is constructed but before the tick. The tooltip follows the
    // flag at tick time and includes the logo address.
    staff.session.staff.IsAdmin = true;
    adminLogic.clearOBJTick();
    QCOMPARE(adminLogic.logoToolTip(), u"更换此图只需设计一张同样尺寸图片，保存成logo.jpg，替换服务器上文件（"_s
                                           + LogoAddress(staff.session) + u"）即可。"_s);
}

namespace {

// A page's grid as filled from its table: the record ID in column 0.
void FillGrid(GridModel& grid, const QString& table, const QStringList& ids)
{
    // Column 0 holds the record ID that openSelected reads. A row with an empty ID stands for a
    // row without a task.
    grid.setColumns({u"nID"_s, u"sTCON"_s}, {QString(), u"内容"_s}, 1);
    for (const QString& id : ids)
        grid.appendRow({id, u"任务"_s + id});
    // The tag names the table, which openSelected returns as opening->table.
    grid.setTag(table);
}

}  // namespace

void MainWindowLogicTest::openSelected_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("lockReply");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("taskId");
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("locks");
    QTest::addColumn<QString>("shown");

    const QString granted = u"SUCCESS:已锁定<BR>"_s;
    // Row 1 of the own page is task 32. The lock is granted, so it opens for editing.
    QTest::newRow("own task, lock granted") << 0 << 1 << granted << true << true << u"000042"_s << 32 << 42 << 1
                                            << QString();
    // A colleague holds the lock. The task opens view-only, and the message names 王五, resolved
    // from ID 7 in the reply.
    QTest::newRow("own task, held by a colleague")
        << 0 << 0 << u"ERROR:该任务正被编辑者:7编辑<BR>"_s << true << false << u"000042"_s << 31 << 42 << 1
        << u"该记录正被同事<王五>编辑，请稍后再编辑(现在打开只能查看，不能修改)！"_s;
    // Any other lock refusal opens view-only, with the reply's text after 锁定失败：.
    QTest::newRow("own task, no longer a participant")
        << 0 << 0 << u"ERROR:您不是该任务的相关人员<BR>"_s << true << false << u"000042"_s << 31 << 42 << 1
        << u"锁定失败：您不是该任务的相关人员"_s;
    // Nothing selected: no lock request, nothing opened, only a message.
    QTest::newRow("own page, nothing selected") << 0 << -1 << granted << false << false << QString() << 0 << 0 << 0
                                                << u"没有选定要修改的任务！"_s;
    QTest::newRow("own page, row without a task") << 0 << 2 << granted << false << false << QString() << 0 << 0
                                                  << 0 << u"没有选定要修改的任务！"_s;
    // A colleague's task opens view-only without a lock request, owned by the chosen colleague 7.
    QTest::newRow("colleague's task") << 1 << 0 << granted << true << false << u"000007"_s << 71 << 7 << 0
                                      << QString();
    QTest::newRow("colleague page, nothing selected") << 1 << -1 << granted << false << false << QString() << 0
                                                      << 0 << 0 << u"没有选定要查看的任务！"_s;
    QTest::newRow("department's task") << 2 << 0 << granted << true << false << u"D_1_5"_s << 91 << 7 << 0
                                       << QString();
    QTest::newRow("department page, nothing selected") << 2 << -1 << granted << false << false << QString() << 0
                                                       << 0 << 0 << u"没有选定要查看的任务！"_s;
}

void MainWindowLogicTest::openSelected()
{
    QFETCH(int, page);
    QFETCH(int, row);
    QFETCH(QString, lockReply);
    QFETCH(bool, opened);
    QFETCH(bool, edit);
    QFETCH(QString, table);
    QFETCH(int, taskId);
    QFETCH(int, owner);
    QFETCH(int, locks);
    QFETCH(QString, shown);

    Client c;
    c.server.on(Folder + "TaskLock.php", HttpFixture::Reply{FrameReply(lockReply)});
    MainWindowLogic logic(c.session, false);
    logic.load();
    // Colleague 7 is chosen before the grids are filled, so the colleague page's tasks belong to
    // 7.
    logic.chooseSubject(MainWindowLogic::ColleaguePage, 7);
    FillGrid(logic.grid(0), u"000042"_s, {u"31"_s, u"32"_s, QString()});
    FillGrid(logic.grid(1), u"000007"_s, {u"71"_s});
    FillGrid(logic.grid(2), u"D_1_5"_s, {u"91"_s});
    // Selects the single row `row`. -1 leaves nothing selected.
    logic.grid(page).setSelection(row, row);
    // Clears messages from the load, so only what openSelected shows is compared.
    c.t.prompter.shown.clear();

    const std::optional<TaskOpening> opening = logic.openSelected(page);

    QCOMPARE(opening.has_value(), opened);
    QCOMPARE(c.count("TaskLock.php"), locks);
    QCOMPARE(c.t.prompter.shown, shown.isEmpty() ? QStringList{} : QStringList{shown});
    if (!opening)
        return;
    QCOMPARE(opening->mode, edit ? TaskOpenMode::Edit : TaskOpenMode::ViewOnly);
    QCOMPARE(opening->table, table);
    QCOMPARE(opening->taskId, taskId);
    QCOMPARE(opening->ownerId, owner);
    // Every lock request carries the opened task's ID.
    for (const HttpFixture::Request& request : c.server.requests())
        if (request.path == Folder + "TaskLock.php")
            QVERIFY(request.query.contains("ID=" + QByteArray::number(taskId)));
    // A task opened for editing starts from the server's copy: the own table is downloaded
    // after the lock was answered.
    int ownDownloads = 0;
    for (const HttpFixture::Request& request : c.server.requests())
        ownDownloads += request.path == Folder + "TaskView.php" && request.query.contains("SID=42&");
    // Only an own task that asked for a lock downloads the own table, whether the lock was granted
    // or refused.
    QCOMPARE(ownDownloads > 0, page == 0 && locks > 0);
}

void MainWindowLogicTest::unopenedEditorHandsTheLockBack_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("unlocks");
    QTest::newRow("lock taken") << true << 1;
    QTest::newRow("view-only, no lock of ours") << false << 0;
}

void MainWindowLogicTest::unopenedEditorHandsTheLockBack()
{
    QFETCH(bool, edit);
    QFETCH(int, unlocks);

    Client c;
    c.server.on(Folder + "TaskUnlock.php", HttpFixture::Reply{FrameReply(u"SUCCESS:解锁成功<BR>"_s)});
    MainWindowLogic logic(c.session, false);
    // The unlock is sent only for an editing opening, since only that one took the lock.
    logic.editorNotOpened({31, u"000042"_s, 42, edit ? TaskOpenMode::Edit : TaskOpenMode::ViewOnly});
    QCOMPARE(c.count("TaskUnlock.php"), unlocks);
}

void MainWindowLogicTest::savedTaskIsListedAtOnce()
{
    Client c;
    MainWindowLogic logic(c.session, false);
    logic.load();
    const int before = logic.grid(0).rowCount();
    // Inserted directly into the own table, as an editor's save would leave it.
    QVERIFY(c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, sR1, D1, D2, D3) VALUES (12, '新任务', "
                              u"'0|42;1|42;2|42;', '1', '2024-03-10', '2024-03-10', '2024-03-10')"_s));

    // taskSaved refills the own page, so the new task shows at once in row 0.
    logic.taskSaved();

    QCOMPARE(logic.grid(0).rowCount(), before + 1);
    QCOMPARE(logic.grid(0).text(0, 0), u"12"_s);
}

void MainWindowLogicTest::remindersFollowDownloadsEditorsAndTheWindow()
{
    Client c;
    // Due at 12:00 with five hours' lead: its first reminder (07:00) has passed by 09:30.
    c.server.on(Folder + "TaskView.php",
                HttpFixture::Reply{FrameReply(OwnWireTask(12, u"2024-03-10 12:00:00"_s) + u"<BR>"_s)});
    MainWindowLogic logic(c.session, false);
    logic.load();
    // Before any download there is nothing to remind of: empty tag, timer off.
    QCOMPARE(logic.reminders().tag, QString());
    QVERIFY(!logic.reminderTimerRuns());
    QSignalSpy ownTasks(&logic, &MainWindowLogic::ownTasksChanged);

    // The background download brings the task: listed and armed at once.
    logic.clearOBJTick();
    // QTRY waits until the background download has returned and the own list has changed once.
    QTRY_COMPARE(ownTasks.size(), 1);
    QCOMPARE(logic.grid(0).text(0, 0), u"12"_s);
    // The tag lists the task IDs to remind of, with the part after the bar empty. The tick below
    // returns true because 12's reminder time has passed.
    QCOMPARE(logic.reminders().tag, u"12|"_s);
    QVERIFY(logic.reminderTimerRuns());
    QVERIFY(logic.reminderTick());

    // Editors pause the timer until the last one closes.
    logic.editorOpened();
    logic.editorOpened();
    logic.editorClosed();
    QVERIFY(!logic.reminderTimerRuns());
    logic.editorClosed();
    QVERIFY(logic.reminderTimerRuns());

    // While the window is open a save changes nothing of it; closing re-arms, forced, with
    // the confirmer's reminder at 09:33 joining.
    logic.reminderWindowOpened();
    QVERIFY(!logic.reminderTimerRuns());
    // Task 13 has staff 42 after role 2 and is due 14:33. With five hours' lead, its reminder
    // falls at 09:33.
    QVERIFY(c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, iSTA, sR2, D1, D2, D3) VALUES (13, '月报', "
                              u"'0|7;1|7;2|42;', 0, '0', '2024-03-10', '2024-03-10', '2024-03-10 14:33:00')"_s));
    // The list still changes, but the reminder tag stays at 12| while the window is open.
    logic.taskSaved();
    QCOMPARE(ownTasks.size(), 2);
    QCOMPARE(logic.reminders().tag, u"12|"_s);
    // Closing recomputes: 13 joins after the bar, and the timer runs again.
    logic.reminderWindowClosed();
    QCOMPARE(logic.reminders().tag, u"12|13"_s);
    QVERIFY(logic.reminderTimerRuns());

    // Tasks gone since the last computation (a deletion sync recomputes nothing) never
    // open an empty window.
    QVERIFY(c.t.db.ExecuteSql(u"UPDATE [000042] SET iSTA = 3 WHERE nID = 12"_s));
    QVERIFY(c.t.db.ExecuteSql(u"DELETE FROM [000042] WHERE nID = 13"_s));
    // 12 now has status 3 and 13 is deleted. The tick finds nothing and returns false instead of
    // opening an empty window.
    QVERIFY(!logic.reminderTick());
    // Nothing left to remind of: the timer stops.
    QVERIFY(!logic.reminderTimerRuns());
}

// The window lives for days: "所有" reaches to the day of each refill, not of the load.
void MainWindowLogicTest::periodFollowsTheClock()
{
    Client c;
    MainWindowLogic logic(c.session, false);
    logic.load();
    QCOMPARE(logic.filter(0).dates.to, Sunday.date());

    // Sunday 09:30 plus one day minus nine hours is Monday 00:30.
    c.t.clock.set(Sunday.addDays(1).addSecs(-9 * 3600));  // Monday 00:30
    QVERIFY(c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, sR1, D1, D2, D3) VALUES (15, '周一', "
                              u"'0|7;1|42;2|7;', '0', '2024-03-11 00:20:00', '2024-03-11', '2024-03-12')"_s));
    // The refill recomputes "all" up to Monday, so the task of Monday 00:20 is listed.
    logic.taskSaved();
    QCOMPARE(logic.grid(0).text(0, 0), u"15"_s);
    QCOMPARE(logic.filter(0).dates.to, Sunday.date().addDays(1));
    QCOMPARE(logic.countText(0), u"显示任务数/总任务数：1/1"_s);

    // Dates the user set stay as set.
    logic.setDates(0, QDate(2024, 3, 1), QDate(2024, 3, 5));
    // A day later, the refill keeps the range the user set, 03-01 to 03-05, which no task falls
    // in.
    c.t.clock.advanceSecs(86400);
    logic.taskSaved();
    QCOMPARE(logic.filter(0).dates.to, QDate(2024, 3, 5));
    QCOMPARE(logic.grid(0).rowCount(), 0);
    // Choosing a period again makes the dates follow it.
    logic.choosePeriod(0, AllPeriod);
    QCOMPARE(logic.filter(0).dates.to, Sunday.date().addDays(2));
}

void MainWindowLogicTest::routineScheduleFollowsItsTable()
{
    Client c;
    LocalDatabase& db = c.t.db;
    MainWindowLogic logic(c.session, false);
    logic.load();
    // With no schedule rows, the routine timer does not run.
    QVERIFY(!logic.routine().timerActive);

    // A weekly entry next due Monday 09:00.
    QVERIFY(db.ExecuteSql(u"INSERT INTO [T_1_000042] (MID, Tit, cTim, cUnit, nTim) VALUES "
                          u"(99, '周报', 1, '周', '2024-03-11 09:00:00')"_s));
    // After the notice the timer runs, and the next due time is the entry's nTim.
    logic.routineScheduleChanged();
    QVERIFY(logic.routine().timerActive);
    QCOMPARE(logic.routine().nextDueTime, QDateTime(QDate(2024, 3, 11), QTime(9, 0)));
    // Not due yet: a tick posts nothing.
    logic.routineTick();
    QCOMPARE(c.count("TaskModi.php"), 0);

    // Cleared data takes the schedule with it.
    logic.resetData();
    QVERIFY(!logic.routine().timerActive);
}

void MainWindowLogicTest::refusedPasswordStopsThePolling_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("refusal");

    const QString user = u"用户验证失败，请重新登录"_s;
    const QString company = u"企业验证失败"_s;
    QTest::newRow("staff password, background download") << QByteArray("TaskView.php") << user;
    QTest::newRow("company password, background download") << QByteArray("TaskView.php") << company;
    QTest::newRow("staff password, deletion sync") << QByteArray("TaskDelList.php") << user;
    QTest::newRow("company password, deletion sync") << QByteArray("TaskDelList.php") << company;
}

// The password was changed elsewhere: the first refusal stops every timer, the user is told
// once, and nothing more is asked of the server with the dead password.
void MainWindowLogicTest::refusedPasswordStopsThePolling()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, refusal);

    Client c;
    // Every request to the row's page is refused with the row's text.
    c.server.on(Folder + page, Framed(u"ERROR:"_s + refusal + u"<BR>"_s));
    // A task due soon: the reminders are armed and the deletion sync has something to ask.
    QVERIFY(MergeTaskRecords(c.t.db, u"000042"_s, OwnWireTask(12, u"2024-03-10 12:00:00"_s), false).ok);
    MainWindowLogic logic(c.session, false);
    QSignalSpy stopped(&logic, &MainWindowLogic::timersStopped);
    QSignalSpy signInAgain(&logic, &MainWindowLogic::signInAgainRequested);
    logic.load();
    QVERIFY(logic.reminderTimerRuns());
    QVERIFY(!logic.signInLost());
    // Messages from load are counted, so only what the refusal adds is compared.
    const qsizetype shownBefore = c.t.prompter.shown.size();

    // The tick sends the background requests. QTRY then waits until the refusal has returned and
    // every timer has stopped.
    logic.clearOBJTick();
    QTRY_COMPARE(stopped.size(), 1);
    QVERIFY(logic.signInLost());
    QVERIFY(!logic.reminderTimerRuns());
    QVERIFY(!logic.routineTimerRuns());
    QVERIFY(!logic.flashTimerRuns());
    // The status line tells the user that the sign-in is lost.
    QCOMPARE(logic.syncStatusText(), u"登录已失效，请重新登录"_s);
    // Told once the request has returned, then the program's sign-in path takes over.
    QTRY_COMPARE(signInAgain.size(), 1);
    // Exactly one message, built by signInLostText from the server's refusal text.
    QCOMPARE(c.t.prompter.shown.mid(shownBefore), QStringList{MainWindowLogic::signInLostText(refusal)});
    QVERIFY(c.t.prompter.shown.constLast().contains(refusal));

    // Ticks still due, and the user's own download: nothing reaches the server any more.
    const qsizetype requests = c.server.requests().size();
    // Three due minutes of ticks, then a manual download. None of them may send a request.
    for (int minute = 0; minute < 3; ++minute) {
        c.t.clock.advanceSecs(61);
        logic.clearOBJTick();
        QVERIFY(!logic.reminderTick());
        logic.routineTick();
    }
    logic.downloadNow();
    // The wait gives any request sent asynchronously time to reach the fixture server before the
    // count is compared.
    QTest::qWait(200);
    QCOMPARE(c.server.requests().size(), requests);
    // Still one message, one stop signal and one sign-in request: the refusal is handled once.
    QCOMPARE(c.t.prompter.shown.size(), shownBefore + 1);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(signInAgain.size(), 1);
}

QTEST_GUILESS_MAIN(MainWindowLogicTest)
#include "MainWindowLogicTest.moc"
