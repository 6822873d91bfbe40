#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Markers of a framed reply: "[=START=]<BR>" payload end-marker.
namespace Marker {
inline const QString Start = QStringLiteral("[=START=]<BR>");
inline const QString End = QStringLiteral("[=END=]");
// The background task download insists on the last payload line being closed.
inline const QString BackgroundEnd = QStringLiteral("<BR>[=END=]");
inline const QString LineEnd = QStringLiteral("<BR>");
inline const QString Success = QStringLiteral("SUCCESS:");
inline const QString Error = QStringLiteral("ERROR:");
inline const QString Depart = QStringLiteral("[=DEPART=]<BR>");
inline const QString Staff = QStringLiteral("[=STAFF=]<BR>");
inline const QString DeStaff = QStringLiteral("[=DE_STAFF=]<BR>");
inline const QString ViewRight = QStringLiteral("[=VIEWRIGHT=]<BR>");
inline const QString Doc = QStringLiteral("[=DOC=]<BR>");
inline const QString DocClass = QStringLiteral("[=DOCCLASS=]<BR>");
inline const QString FolderRight = QStringLiteral("[=FOLDERRIGHT=]<BR>");
// Enclose the single value of the provider lookup and the company record.
inline const QString ValueOpen = QStringLiteral("<<");
inline const QString ValueClose = QStringLiteral(">>");
}  // namespace Marker

// Separators inside payloads and values.
namespace Separator {
inline const QString Field = QStringLiteral("[+]");        // organisation and document lines
inline const QString StaffField = QStringLiteral("|+|");   // staff verification, stored multi-field values
inline const QString TaskField = QStringLiteral("<|>");    // fields of a task record
inline const QString TaskRecordEnd = QStringLiteral("<||>");
inline const QString LineBreak = QStringLiteral("<+>");    // CR LF inside a value
inline const QString Ampersand = QStringLiteral("&amp;");  // "&" inside a text value
}  // namespace Separator

// The payload of a text GET: the text before the last end marker, from after the last
// start marker there. Nothing when the end marker is empty or either marker is missing.
std::optional<QString> UnframeGetReply(const QString& text, const QString& endMarker);

// The message after the first "ERROR:", up to the next "<BR>" or the end of the text.
// Nothing when the text holds no "ERROR:".
std::optional<QString> ReplyError(const QString& text);

// How a form POST reads its reply, which differs from a GET: only the end marker is
// required; an "ERROR:" line is taken out first and the payload is what follows it; the
// payload then ends before its last "<BR>" and starts after its last start marker.
struct PostReply {
    bool received = false;        // the end marker was present
    std::optional<QString> error; // the "ERROR:" message, when there was one
    QString payload;              // the whole text when not received
};
PostReply UnframePostReply(const QString& text, const QString& endMarker);

// Server side: the GBK bytes of "[=START=]<BR>" + payload + "[=END=]".
QByteArray FrameReply(const QString& payload);
