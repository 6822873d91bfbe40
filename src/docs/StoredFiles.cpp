/*
 * Fetches files the server stores and uploads task attachments. FetchStoredFile asks DocDown.php
 * for a description (path, size, method). FetchDescribedFile then picks the target and fetches
 * either in fragment form or, through FetchPieces, as numbered pieces written into a QSaveFile.
 * DocTempDel.php is always called afterwards, whether or not the fetch worked.
 * ParseAttachmentReply reads an xmlupload.php reply, and AddTaskAttachment uses it to put the new
 * attachment into a TaskEditor.
 */
#include "docs/StoredFiles.h"

#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "docs/FileTransfer.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "tasks/TaskEditor.h"
#include "wire/Framing.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// Returns the text between the first open and the next close after it, or empty when either is
// missing. For example, "a<./x/y>b" with "<./" and ">" gives "x/y".
QString Between(const QString& text, const QString& open, const QString& close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    return end < 0 ? QString() : text.mid(from, end - from);
}

// Reads at most 18 leading digits so the value always fits in qint64. No leading digit gives 0, so
// "123abc" gives 123 and "abc" gives 0.
qint64 LeadingNumber(QStringView text)
{
    qsizetype digits = 0;
    while (digits < text.size() && digits < 18 && text[digits].isDigit())
        ++digits;
    return text.first(digits).toLongLong();
}

// Fetches the pieces of a stored file into target, each exactly as long as its place in the
// file says: a refused ticket answers "Not Found", which must not become content.
bool FetchPieces(Session& session, const StoredFileDescription& file, QSaveFile& target)
{
    Progress& progress = session.progress;
    const qint64 count = PieceCount(file.size);
    // The down.php URL is cut just before its page name, leaving the folder the piece paths are
    // appended to.
    QString base = CompanyPageURL(session, u"down.php"_s);
    base.truncate(base.indexOf(u"down.php"_s));
    progress.ShowProgress(u"正在下载文档(关闭进度条可中断下载)..."_s, int(count));
    for (qint64 piece = 0; piece < count; ++piece) {
        if (progress.ProgressCancelled())
            return false;
        QByteArray bytes;
        int timeout = 0;
        const QString error =
            WebGetBytes(session, base + file.path + u'_' + QString::number(piece) + u".rar"_s, bytes, timeout);
        // Every piece is PieceBytes long except the last. With a size of 2500000 there are 3
        // pieces, and the last must be 2500000 - 2048000 = 452000 bytes.
        const qint64 expected = std::min(PieceBytes, file.size - piece * PieceBytes);
        // A request error, a short or long piece, or a short write all end the fetch. The
        // QSaveFile is then never committed, so nothing reaches the target.
        if (!error.isEmpty() || bytes.size() != expected || target.write(bytes) != expected) {
            progress.CloseProgress();
            return false;
        }
        progress.StepProgress(1);
    }
    progress.CloseProgress();
    return true;
}

bool FetchDescribedFile(Session& session, const StoredFileDescription& file, const QString& fileId,
                        const QString& title, bool viewOnly)
{
    Prompter& prompter = session.prompter;
    const QString name = StoredFileName(title);
    QString target;
    // Viewing skips the save dialog and writes over any earlier copy in Tmp.
    if (viewOnly) {
        const QDir data(session.db.dataDir());
        data.mkpath(u"Tmp"_s);
        target = data.filePath(u"Tmp/"_s + name);
    } else {
        target = prompter.saveFileName(u"下载文件"_s, name, StoredFileFilter(name));
        if (target.isEmpty())
            return false;
        const QString shown = QFileInfo(target).fileName();
        if (QFileInfo::exists(target)) {
            if (!prompter.askYesNo(u"文件“"_s + shown + u"”已存在，是否覆盖？"_s))
                return false;
            // An existing file that cannot be written is refused here rather than failing halfway
            // through the download.
            if (!QFileInfo(target).isWritable()) {
                prompter.message(u"文件“"_s + shown + u"”无法覆盖，请检查是否处于打开状态！"_s);
                return false;
            }
        }
    }

    bool fetched = false;
    if (file.fragmentForm()) {
        fetched = FragmentDownloadFile(session, fileId, title, target, file.size);
    } else {
        QSaveFile saved(target);
        // The order matters: commit runs only after open and every piece succeeded.
        fetched = saved.open(QIODevice::WriteOnly) && FetchPieces(session, file, saved) && saved.commit();
    }
    if (!fetched)
        prompter.message(u"下载错误！"_s);
    else if (viewOnly)
        prompter.openWithDesktop(target);
    return fetched;
}

}  // namespace

StoredFileDescription ParseStoredFileDescription(const QString& payload)
{
    StoredFileDescription description;
    description.path = Between(payload, u"<./"_s, u">"_s);
    if (const qsizetype at = payload.indexOf(u"filesize:"_s); at >= 0)
        description.size = LeadingNumber(QStringView(payload).sliced(at + 9));
    description.method = Between(payload, u"{加密方法:"_s, u"}"_s);
    return description;
}

qint64 PieceCount(qint64 size)
{
    // Rounds up. 1024000 bytes give 1 piece, 1024001 give 2, and 0 or less give 0.
    return size <= 0 ? 0 : (size + PieceBytes - 1) / PieceBytes;
}

QString StoredFileName(const QString& title)
{
    QString name = title;
    // For example, "a/b?.txt" becomes "a_b.txt". A title left empty, "." or ".." becomes "_".
    name.remove(u'?').remove(u'*');
    name.replace(u'/', u'_').replace(u'\\', u'_');
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        name = u"_"_s;
    return name;
}

QString StoredFileFilter(const QString& title)
{
    const qsizetype dot = title.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : title.mid(dot + 1);
    // "report.docx" gives "*.docx". "x.backup" (six characters) and a name without a dot give
    // "*.*".
    return extension.isEmpty() || extension.size() > 4 ? u"*.*"_s : u"*."_s + extension;
}

bool FetchStoredFile(Session& session, StoredFileKind kind, const QString& fileId, const QString& title,
                     bool viewOnly)
{
    Prompter& prompter = session.prompter;
    QString payload;
    int timeout = 0;
    const QString error = WebGetText(session,
                                     CompanyPageURL(session, u"DocDown.php"_s) + u"&ID="_s + fileId + u"&Flag="_s
                                         + QString::number(int(kind)),
                                     payload, Marker::End, timeout);
    // A cancelled request ends quietly; any other error is shown.
    if (!error.isEmpty()) {
        if (error != RequestError::Cancelled)
            prompter.message(error);
        return false;
    }
    const StoredFileDescription file = ParseStoredFileDescription(payload);
    // A reply without "filesize:" also lands here, since its size stays 0.
    if (file.size < 1) {
        prompter.message(u"文档《"_s + title + u"》不存在,可能已经被本任务其他相关同事删除！"_s);
        return false;
    }
    const bool fetched = FetchDescribedFile(session, file, fileId, title, viewOnly);
    // The description opened a download on the server, fetched or not.
    QString ignored;
    timeout = 0;
    // The reply is not looked at; the call runs after success and failure alike.
    WebGetText(session, CompanyPageURL(session, u"DocTempDel.php"_s), ignored, Marker::End, timeout);
    return fetched;
}

std::optional<UploadedAttachment> ParseAttachmentReply(const QString& reply)
{
    const QString opening = u"添加文件成功("_s;
    const qsizetype at = reply.indexOf(opening);
    // Both the success marker and the opening text must be present.
    if (!reply.contains(Marker::Success) || at < 0)
        return std::nullopt;
    // "添加文件成功(42)" gives 42. A missing number gives 0 and is rejected below.
    const qint64 id = LeadingNumber(QStringView(reply).sliced(at + opening.size()));
    const QString name = Between(reply, u"【【"_s, u"】】"_s);
    if (id <= 0 || name.isEmpty())
        return std::nullopt;
    return UploadedAttachment{QString::number(id), name};
}

void AddTaskAttachment(Session& session, TaskEditor& editor)
{
    const QString reply = XmlUploadFile(session, QString(), 0, 0, u"xmlupload.php"_s);
    // An empty reply ends here without any message.
    if (reply.isEmpty())
        return;
    const std::optional<UploadedAttachment> added = ParseAttachmentReply(reply);
    if (!added) {
        // Shows the error the reply carries, else the whole reply.
        session.prompter.message(u"添加失败-"_s + ReplyError(reply).value_or(reply));
        return;
    }
    // The new row records the signed-in staff member as the uploader.
    editor.addDocument({added->id, QString::number(session.staff.StaffID), added->name});
    session.prompter.message(u"添加成功！"_s);
}
