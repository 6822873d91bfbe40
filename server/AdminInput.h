#pragma once

#include "server/HttpReply.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

class Db;
class PageContext;

// Values of the administration pages' requests, checked; each refusal is the page's answer.

inline const QString NoSuchStaff = QStringLiteral("该员工不存在");
inline const QString NoSuchDepartment = QStringLiteral("部门不存在");

// A number; "参数错误：<key>" when it is absent or not one.
std::variant<qint32, HttpReply> NumberField(const PageContext& ctx, const QString& key);

// A name, wire-safe and trimmed, under the name rules (the login rules when `login`);
// `label` names it in the refusal.
std::variant<QString, HttpReply> NameField(const PageContext& ctx, const QString& key, const QString& label,
                                           bool login = false);

// A free text, wire-safe, at most maxLength characters.
std::variant<QString, HttpReply> TextField(const PageContext& ctx, const QString& key, qsizetype maxLength);

// A password digest, 32 hex digits; empty only when `mayBeEmpty`.
std::variant<QString, HttpReply> DigestField(const PageContext& ctx, const QString& key, bool mayBeEmpty = false);

// ";"-separated staff IDs, each of an active staff member of the company; repeats and
// empty elements are dropped.
std::variant<QList<qint64>, HttpReply> StaffIdsField(PageContext& ctx, const QString& key);

// The active staff member a number names, by ID; NoSuchStaff otherwise.
std::variant<qint64, HttpReply> ActiveStaffField(PageContext& ctx, const QString& key);

// Takes an ID out of the stored order, so the order file lists only what exists.
enum class OrderHalf { Departments, Staff };
void DropFromOrder(Db& db, int companyId, OrderHalf half, qint64 id);

// The company record changed: its name, its password or its login names.
void MarkCompanyChanged(Db& db, int companyId, const QDateTime& now);
