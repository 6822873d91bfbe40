// Reads a "DepAllDown.php" reply of 500 staff in 60 departments (GBK bytes as they arrive),
// builds the model, applies a saved order that reverses every list and fills the tree; the
// baseline is the reply's bare parse: decoding, unframing and splitting into lines and fields.
#include "org/Organisation.h"
#include "org/StaffOrder.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int StaffCount = 500;
constexpr int DepartmentCount = 60;
constexpr int Runs = 21;

// Departments get IDs 101 to 160; the first six have parent 0, the rest 100 + d / 6, so d = 7
// hangs under 101 and d = 60 under 110; the last field is d % 9.
QByteArray Reply()
{
    QString payload = Marker::Depart;
    for (int d = 1; d <= DepartmentCount; ++d)
        payload += u"%1[+]%2[+]部门%1[+]%3<BR>"_s.arg(100 + d).arg(d <= 6 ? 0 : 100 + d / 6).arg(d % 9);
    payload += Marker::Staff;
    // One line per staff member: ID, name and login.
    for (int s = 1; s <= StaffCount; ++s)
        payload += u"%1[+]员工%1号[+]user%1<BR>"_s.arg(s);
    payload += Marker::DeStaff;
    // Staff s belongs to department 101 + s % 60, so s = 60 goes to 101; the first 60 carry flag
    // 1.
    for (int s = 1; s <= StaffCount; ++s) {
        const int dept = 100 + 1 + s % DepartmentCount;
        payload += u"%1[+]%2[+]%3<BR>"_s.arg(dept).arg(s).arg(s <= DepartmentCount ? 1 : 0);
        // Every tenth member also gets a second department, 101 + (s / 10) % 60, and every
        // hundredth a line with department 0.
        if (s % 10 == 0)
            payload += u"%1[+]%2[+]0<BR>"_s.arg(100 + 1 + (s / 10) % DepartmentCount).arg(s);
        if (s % 100 == 0)
            payload += u"0[+]%1[+]1<BR>"_s.arg(s);
    }
    payload += Marker::ViewRight + u"3;17;42;99;250;251;252;480<BR>"_s;
    // The framed text is what the loop feeds to FromGbk, so each run decodes and unframes it like
    // a received reply.
    return FrameReply(payload);
}

// Lists IDs from first + count - 1 down to first joined by semicolons: ReversedIds(101, 3) gives
// "103;102;101".
QString ReversedIds(int first, int count)
{
    QStringList ids;
    for (int i = first + count - 1; i >= first; --i)
        ids << QString::number(i);
    return ids.join(u';');
}

// With Runs = 21 this returns the sorted sample at index 10, the true median.
qint64 Median(QList<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

}  // namespace

int main()
{
    const QByteArray reply = Reply();
    // Department order, then "||", then staff order, each list reversed from its natural ID order.
    const QString order = ReversedIds(101, DepartmentCount) + u"||"_s + ReversedIds(1, StaffCount);

    QList<qint64> bare;
    QList<qint64> full;
    qsizetype fields = 0;
    qsizetype nodes = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        // A reply that fails to unframe yields an empty payload, so the field count is 0 instead
        // of an abort.
        const QString payload = UnframeGetReply(FromGbk(reply), Marker::End).value_or(QString());
        fields = 0;
        for (QStringView line : QStringView(payload).split(Marker::LineEnd, Qt::SkipEmptyParts))
            fields += line.toString().split(Separator::Field).size();
        bare << clock.nsecsElapsed();

        clock.start();
        Organisation org;
        std::optional<ParsedOrganisation> parsed =
            ParseOrganisation(UnframeGetReply(FromGbk(reply), Marker::End).value_or(QString()), u"公司"_s);
        if (!parsed) {
            std::fprintf(stderr, "the generated reply did not parse\n");
            return 1;
        }
        // Only Departments and ViewRights are taken from the parse result into the model before
        // the order is applied.
        org.Departments = std::move(parsed->Departments);
        org.ViewRights = std::move(parsed->ViewRights);
        SetOrderText(org, order);
        // The tree node count is kept from the last run only for the report line.
        nodes = FillOrganisationTree(org, u"公司"_s).size();
        full << clock.nsecsElapsed();
    }

    const double bareMs = Ms(Median(bare));
    const double fullMs = Ms(Median(full));
    std::printf("organisation of %d staff in %d departments, reply %lld bytes, %lld fields, %lld tree nodes\n",
                StaffCount, DepartmentCount, qlonglong(reply.size()), qlonglong(fields), qlonglong(nodes));
    std::printf("bare parse of the reply (decode, unframe, split): %.3f ms (median of %d)\n", bareMs, Runs);
    std::printf("download parse + model + order + tree fill:      %.3f ms (median of %d), goal < 100 ms\n", fullMs,
                Runs);
    std::printf("ratio to the bare parse: %.1fx\n", fullMs / bareMs);
    // Exit 0 only when the median full path is under 100 ms; the bare parse sets no limit.
    return fullMs < 100.0 ? 0 : 1;
}
