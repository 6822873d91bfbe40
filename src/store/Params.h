#pragma once

#include "base/Settings.h"

#include <QString>

#include <optional>

class LocalDatabase;

// The key/value table every remembered setting lives in (columns Var and Con).
inline const QString ParamTableName = QStringLiteral("参数");

// Parameter names used across the client.
namespace ParamName {
inline const QString LoginPara = QStringLiteral("LoginPara");
inline const QString CompanyId = QStringLiteral("企业ID号");
inline const QString Announcement = QStringLiteral("公告内容");
inline const QString DefaultProvider = QStringLiteral("默认服务商域名");
inline const QString AutoServerChoice = QStringLiteral("自动选择服务器");
inline const QString SplitterPosition = QStringLiteral("分隔位置");
inline const QString TipsShown = QStringLiteral("显示提示1");
inline const QString UpdatedTaskIds = QStringLiteral("更新任务ID号");
}  // namespace ParamName

// Value of the named parameter; the default when the row is missing or empty.
QString GetParam(LocalDatabase& db, const QString& name, const QString& defaultValue = {});
// The stored value of the named parameter, empty when there is none; nothing when the table
// could not be read. For callers that must not take a failed read for a missing value.
std::optional<QString> ReadParam(LocalDatabase& db, const QString& name);
// Stores the value, updating the existing row: never a second row per name.
// False when it could not be stored.
bool SetParam(LocalDatabase& db, const QString& name, const QString& value);
// Replaces one ";"-separated field of "LoginPara"; an index past the last field, or a value
// holding ";" (which would shift every later field), changes nothing and returns false.
bool SetLoginParaField(LocalDatabase& db, int index, const QString& value);
// The login window's clear button forgets the remembered login.
bool RemoveLoginPara(LocalDatabase& db);

// Reads the fourteen settings from the parameter table.
Settings LoadSettings(LocalDatabase& db);
