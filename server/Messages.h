#pragma once

#include <QString>

// Refusal texts shared by several pages; each goes after "ERROR:".
namespace Message {
inline const QString NoSuchCompany = QStringLiteral("本服务器上没有此企业");
inline const QString TokenRefused = QStringLiteral("企业验证失败");
inline const QString CredentialsRefused = QStringLiteral("用户验证失败，请重新登录");
inline const QString TooManyGuesses = QStringLiteral("尝试过于频繁，请稍后再试");
inline const QString WrongMethod = QStringLiteral("请求方式错误");
inline const QString NotAdmin = QStringLiteral("只有管理员才能执行此操作");
inline const QString ServerFault = QStringLiteral("服务器内部错误，请稍后再试");
inline const QString IncompleteRequest = QStringLiteral("请求内容不完整");

// "内容过长：" + the key.
inline QString TooLong(const QString& key)
{
    return QStringLiteral("内容过长：") + key;
}

// "参数错误：" + the key.
inline QString BadParameter(const QString& key)
{
    return QStringLiteral("参数错误：") + key;
}
}  // namespace Message
