#pragma once

#include "wire/DocumentList.h"
#include "wire/RoleList.h"
#include "wire/TaskCodes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

// The task record: the twenty columns of a task table (those of the template table TK),
// their codes and texts, and the record's form on the wire in both directions.

inline constexpr int TaskColumnCount = 20;
// Positions of a downloaded record.
inline constexpr int TaskWirePositionCount = 21;

// Column indexes in table order.
enum TaskColumn {
    nIDColumn, sSIDColumn, sTCONColumn, sECONColumn, sCCONColumn, D1Column, D2Column, D3Column, D4Column,
    D5Column, D6Column, iSTAColumn, sCLSColumn, iVIColumn, sR1Column, sR2Column, sR3Column, sR4Column,
    sR5Column, sR6Column
};

const QStringList& TaskColumnNames();

// How values of a column move between text and the table, by the column name's first
// letter (either case): n/i number, s text, d date-time, anything else nothing.
enum class ColumnKind { None, Number, Text, Date };
ColumnKind KindOfColumn(QStringView column);

// "待执行" .. "暂停中"; empty outside 0..5.
QString TaskStateText(int state);
// The editor's state menu: "0.待执行" .. "5.已暂停"; empty outside 0..5.
QString TaskStateMenuText(int state);
// "普通任务" .. "至关重要"; empty outside 0..3.
QString TaskImportanceText(int importance);
// "发起人", "执行人", "确认人", "知情人"; empty outside 0..3.
QString TaskRoleCaption(int role);

// The column settings key of the task grids and its default columns.
inline const QString MyMissionKey = QStringLiteral("MyMission");
const QString& MyMissionColumns();

// The stored date of "not set".
inline const QString UnsetTaskDate = QStringLiteral("1900-01-01 00:00:00");
// Dates are stored as "YYYY-MM-DD HH:MM:SS".
QString StoredTaskDate(const QDateTime& at);

// Column of each position of a downloaded record; empty where the client ignores the
// position (2, the originator, and 16, where sR2 would be).
const std::array<QString, TaskWirePositionCount>& TaskWireFields();

// One downloaded record converted to column values by kind: numbers as qint64, texts with
// every "<+>" turned back into CR LF, dates in stored form ("0000-00-00 00:00:00" becomes
// UnsetTaskDate).
struct DecodedTask {
    int id = 0;
    std::array<QVariant, TaskColumnCount> values;  // null where no position carries the column
};
// How decoded texts hold their characters: copied, or (Shared) referring to the record's own
// characters wherever they need no change, which spares a copy of every text of a large
// download; the record's text must then stay alive and unchanged while the values are used.
enum class DecodedText { Copied, Shared };
// One record (its positions joined by "<|>"). Nothing when it has fewer than 21 positions,
// a task number that is not above 0, or a date that is no date.
std::optional<DecodedTask> DecodeTaskRecord(QStringView record, DecodedText texts = DecodedText::Copied);

// The leading whole number of a text ("12abc" -> 12, "" -> 0), as numeric columns take it.
qint64 TaskNumber(QStringView text);

// A date as typed or shown ("2010-1-1 9:00", "2010/1/1", "2010-01-01 09:00:00"); invalid
// when the text is none.
QDateTime ParseTaskDate(const QString& text);

// One value of a TaskModi.php body, by the first letter of its key: S the text, N/I its
// number, D the full date-time (empty or unparsable: 1900-01-01 00:00:00). Nothing for keys
// of any other letter, which are not sent.
std::optional<QString> EncodeTaskValue(const QString& key, const QString& value);
// The body of a TaskModi.php request: "nID=" + task number, then "&key=value" per value
// sent, each value in the form encoding.
QString EncodeTaskUpload(int taskId, const QList<std::pair<QString, QString>>& values);
