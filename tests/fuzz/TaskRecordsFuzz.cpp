// A task download as the client merges it: the records of the payload, each decoded into
// column values, its role and document lists read, and the record saved back as the
// editor uploads it.

#include "FuzzInput.h"

#include "tasks/TaskRecord.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"

#include <QRegularExpression>

namespace {

void CheckRecord(const DecodedTask& task)
{
    Require(task.id >= 1, "a record has a task number above 0");
    static const QRegularExpression storedDate(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    QList<std::pair<QString, QString>> upload;
    for (int column = 0; column < TaskColumnCount; ++column) {
        const QVariant& value = task.values[column];
        if (value.isNull())
            continue;
        const QString name = TaskColumnNames().at(column);
        const QString text = value.toString();
        if (KindOfColumn(name) == ColumnKind::Date)
            Require(storedDate.match(text).hasMatch(), "dates are in stored form");
        upload.append({name, text});
    }

    int roles = 0;
    const QString roleList = task.values[sSIDColumn].toString();
    ForEachRoleEntry(roleList, [&roles](const RoleEntry&) { ++roles; });
    Require(roles == ParseRoleList(roleList).size(), "a role list reads the same in place and as a list");
    const QString documents = task.values[sR5Column].toString();
    ParseDocumentList(documents);
    DocumentIds(documents);
    DocumentNames(documents);

    const WireFields sent = DecodeForm(ToGbk(EncodeTaskUpload(task.id, upload)));
    Require(sent.value(QStringLiteral("nID")) == QString::number(task.id), "an upload names its task");
    for (const auto& [name, text] : upload) {
        // Text that GBK cannot carry (or a lone byte Qt reads as a character) comes back as
        // something else, as it would from any client.
        if (name != QStringLiteral("nID") && FromStrictGbk(ToGbk(text)) == text)
            Require(sent.value(name) == text, "a downloaded value is uploaded as it came");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FromGbk(FuzzBytes(data, size));
    for (const QStringView piece : QStringView(text).split(Separator::TaskRecordEnd)) {
        if (const std::optional<DecodedTask> task = DecodeTaskRecord(piece))
            CheckRecord(*task);
    }
    return 0;
}
