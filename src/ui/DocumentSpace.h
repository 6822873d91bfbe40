#pragma once

#include <QString>

#include <optional>

class Session;

namespace ParamName {
// The company's document space as last read from its server, per company ID.
inline const QString MaxDocSpacePrefix = QStringLiteral("最大文档量_");
inline const QString UsedDocSpacePrefix = QStringLiteral("已用文档量_");
}  // namespace ParamName

// The server's document space in MB, as texts; empty while never read.
struct DocCapacity {
    QString maximum;
    QString used;  // two decimals
    friend bool operator==(const DocCapacity&, const DocCapacity&) = default;
};

// Reads the document space from the company's server (capacityMb 0) or sets its capacity first
// (an administrator's right). The values read are kept for the company; when the server cannot
// be asked or refuses, the values kept last are returned, and a refused change is shown.
DocCapacity UpdateDocCapacity(Session& session, int capacityMb);

// The capacity label of the settings dialog.
QString DocCapacityText(const DocCapacity& capacity);

// The answer to the capacity question, "请输入服务器允许上传的文档量（单位：MB）：": a whole
// number of MB from 1 to 999999. Nothing for an empty answer; otherwise the capacity, or the
// message that refuses the answer.
struct CapacityAnswer {
    int capacityMb = 0;
    QString refusal;
};
std::optional<CapacityAnswer> ReadCapacityAnswer(const QString& answer);
QString CapacityPrompt();

// Asks the company's server to remove the documents no task or folder holds any more, and
// shows what it answered.
void ClearRedundantDocuments(Session& session);
