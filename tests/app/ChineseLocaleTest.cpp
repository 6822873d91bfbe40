// The client runs in Chinese throughout: the calendar pop-ups and Qt's standard buttons too.

#include "app/forms/ChineseLocale.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class ChineseLocaleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everythingSpeaksChinese()
    {
        // The locale is set before any widget below is built, so each one takes the locale then in
        // force.
        UseChineseLocale(*QCoreApplication::instance());
        QCOMPARE(QLocale().monthName(6), u"六月"_s);
        QCOMPARE(QLocale().dayName(1, QLocale::ShortFormat), u"周一"_s);
        QCalendarWidget calendar;
        QCOMPARE(calendar.locale().language(), QLocale::Chinese);

        // The standard button texts come from Qt's own translations, so these checks show those
        // were loaded as well; on failure the actual Yes text is printed.
        QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        QVERIFY2(buttons.button(QDialogButtonBox::Yes)->text().contains(u"是"_s),
                 qPrintable(buttons.button(QDialogButtonBox::Yes)->text()));
        QVERIFY(buttons.button(QDialogButtonBox::No)->text().contains(u"否"_s));
    }
};

QTEST_MAIN(ChineseLocaleTest)
#include "ChineseLocaleTest.moc"
