/*
 * Moves files between disk and the company server one slice at a time: uploads as hex fragments or
 * as XML chunks, downloads as fragments. Each function holds a KeepAliveConnection for its whole
 * run and drives the session's progress window. Between requests it checks ProgressCancelled, so
 * closing the window stops the transfer. Failures reach the user through the session prompter,
 * which may offer a retry. ReadSlice reads each slice at an offset computed from the slice size,
 * so the whole file is never held in memory.
 */
#include "docs/FileTransfer.h"

#include "base/Clock.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/KeepAliveConnection.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "wire/Encoding.h"
#include "wire/FileTransfer.h"
#include "wire/Framing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

const QString OpenCaption = u"选择文件"_s;

// The name a path gives the server: after its last "\" or "/".
QString BareFileName(const QString& path)
{
    // lastIndexOf gives -1 when the character is absent, so a bare name gets mid(0) and comes back
    // whole. "C:\a/b.txt" has its last separator at 4 and gives "b.txt".
    return path.mid(std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
}

// Reads length bytes at offset; nothing when the file gives fewer.
std::optional<QByteArray> ReadSlice(QFile& file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        return std::nullopt;
    QByteArray bytes = file.read(length);
    // A short read counts as failure, so a file that shrank after its size was taken stops the
    // transfer instead of sending a truncated slice.
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}

// The fragment text of a FragmentDownload.php payload: fields split at "(+)", the second the
// total; in the rest, the text between the first and second "[+]".
struct DownloadedFragment {
    qint64 total = 0;
    QString text;
};
std::optional<DownloadedFragment> ParseFragmentReply(const QString& payload)
{
    // Only the second field is read as the total. Fields after it are joined again, so a "(+)"
    // inside the fragment text survives. "a(+)3(+)x[+]ABCD[+]y" gives total 3 and text "ABCD".
    const QStringList fields = payload.split(u"(+)"_s);
    if (fields.size() < 3)
        return std::nullopt;
    bool ok = false;
    const qint64 total = fields[1].trimmed().toLongLong(&ok);
    const QStringList parts = fields.mid(2).join(u"(+)"_s).split(u"[+]"_s);
    // A total below 1 is refused, so a parsed fragment always gives the download loop a count to
    // compare against.
    if (!ok || total < 1 || parts.size() < 3)
        return std::nullopt;
    return DownloadedFragment{total, parts[1]};
}

}  // namespace

bool FragmentUploadFile(Session& session, QString& reply, QString path, const QString& extraFields)
{
    // It lives until the function returns, so it spans every fragment request and every retry.
    const KeepAliveConnection connection(session);
    Prompter& prompter = session.prompter;
    Progress& progress = session.progress;
    if (path.isEmpty())
        path = prompter.openFileName(OpenCaption, u"*.*"_s);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompter.message(u"文件打开失败！"_s);
        return false;
    }
    const qint64 size = file.size();
    const qint64 count = FragmentCount(size);
    const QString address = CompanyPageURL(session, u"FragmentUpload.php"_s);
    // These fields are shared by every fragment. Index and fCon are added per fragment, and the
    // caller's extra fields come last.
    const QString fields = u"fName="_s + EncodeQueryText(BareFileName(path)) + u"&Num="_s + QString::number(count);
    const QString extra = extraFields.isEmpty() ? QString() : u"&"_s + extraFields;

    progress.ShowProgress(u"正在上传文件..."_s, int(count));
    for (qint64 index = 1; index <= count; ++index) {
        // Fragments are numbered from 1, so fragment index starts at (index - 1) * FragmentBytes
        // and the last one reads only the remainder. For a size of 2.5 × FragmentBytes, fragment 3
        // starts at 2 × FragmentBytes and reads the last half.
        const std::optional<QByteArray> bytes =
            ReadSlice(file, (index - 1) * FragmentBytes, std::min(FragmentBytes, size - (index - 1) * FragmentBytes));
        if (!bytes) {
            progress.CloseProgress();
            prompter.message(u"文件打开失败！"_s);
            return false;
        }
        const QString body = fields + u"&Index="_s + QString::number(index) + u"&fCon="_s
                             + EncodeFragment(*bytes, index == 1) + extra;
        // Four attempts, then the user decides on each further series of three.
        for (int failed = 0, series = 4;;) {
            // This is checked before every attempt, retries included. A cancel means the user
            // already closed the window, so it returns without CloseProgress.
            if (progress.ProgressCancelled())
                return false;
            int timeout = 0;
            const QString error = WebPostForm(session, address, body, reply, Marker::End, timeout);
            // Success needs both no transport error and no error marker in the reply. reply keeps
            // the last attempt's text, and the caller receives it after the final fragment.
            if (error.isEmpty() && !reply.contains(Marker::Error))
                break;
            // A cancelled request ends the upload at once, with no message and no retry prompt.
            if (error == RequestError::Cancelled) {
                progress.CloseProgress();
                return false;
            }
            // A capacity refusal ends the upload with the server's text. The retry question is
            // never asked for it.
            if (error.contains(u"文档容量不足"_s)) {
                progress.CloseProgress();
                prompter.message(error);
                return false;
            }
            // With series 4, failures one to three retry silently and the fourth asks. After a
            // Yes, failed restarts at 0 and series 3 asks again on every third failure.
            if (++failed < series)
                continue;
            if (!prompter.askYesNo(u"上传出错，继续尝试？"_s)) {
                progress.CloseProgress();
                return false;
            }
            failed = 0;
            series = 3;
        }
        progress.StepProgress(1);
    }
    progress.CloseProgress();
    return true;
}

bool FragmentDownloadFile(Session& session, const QString& id, const QString& title, const QString& targetPath,
                          qint64 expectedSize)
{
    const KeepAliveConnection connection(session);
    Progress& progress = session.progress;
    // QSaveFile writes beside targetPath. Every return other than the commit below leaves it
    // uncommitted, so the partial data is discarded.
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    const QString address = CompanyPageURL(session, u"FragmentDownload.php"_s) + u"&ID="_s + id + u"&Index="_s;
    progress.ShowProgress(u"正在下载文件（"_s + title + u"）..."_s, 1);
    // total starts at 1 so the loop runs at least once. Fragment 1 then replaces it with the
    // server's count, and the window is reopened with that many steps.
    qint64 total = 1;
    qint64 received = 0;
    for (qint64 index = 1; index <= total; ++index) {
        // Cancel is checked before each request after the first.
        if (index > 1 && progress.ProgressCancelled())
            return false;
        QString payload;
        int timeout = 0;
        // Any request error ends the loop. The window is closed below and false is returned.
        if (!WebGetText(session, address + QString::number(index), payload, Marker::End, timeout).isEmpty())
            break;
        const std::optional<DownloadedFragment> fragment = ParseFragmentReply(payload);
        // Every fragment after the first must report the total given by fragment 1, or the
        // download stops.
        if (!fragment || (index > 1 && fragment->total != total))
            break;
        const std::optional<QByteArray> bytes = DecodeFragment(fragment->text);
        // Every fragment but the last is whole; the last holds at least one byte.
        if (!bytes || bytes->isEmpty() || bytes->size() > FragmentBytes
            || (index < fragment->total && bytes->size() != FragmentBytes))
            break;
        // A short write stops the download and leaves the save file uncommitted.
        if (target.write(*bytes) != bytes->size())
            break;
        received += bytes->size();
        if (index == 1) {
            total = fragment->total;
            progress.ShowProgress(u"正在下载文件（"_s + title + u"）..."_s, int(total));
        }
        progress.StepProgress(1);
        // Success comes only on the last index, and only when the byte count matches expectedSize
        // when one was given. For total 3 and expectedSize 2 × FragmentBytes + 5, the last
        // fragment must hold 5 bytes. A mismatch lets the loop end and return false.
        if (index == total && (expectedSize < 0 || received == expectedSize)) {
            progress.CloseProgress();
            return target.commit();
        }
    }
    progress.CloseProgress();
    return false;
}

QString XmlUploadFile(Session& session, QString path, int docId, int dirId, const QString& page)
{
    const KeepAliveConnection connection(session);
    Prompter& prompter = session.prompter;
    Progress& progress = session.progress;
    QString address = CompanyPageURL(session, page);
    // The identity travels in the document: the credentials of the address are dropped.
    if (const qsizetype php = address.indexOf(u".php"_s, 0, Qt::CaseInsensitive); php >= 0)
        address.truncate(php + 4);
    if (path.isEmpty())
        path = prompter.openFileName(OpenCaption, u"*.*"_s);
    if (path.isEmpty())
        return {};
    const QString name = BareFileName(path);
    QFile file(path);
    // A missing file and a file that cannot be opened get the same message.
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly)) {
        prompter.message(u"文件“"_s + name + u"”不存在！"_s);
        return {};
    }
    const qint64 size = file.size();
    // An empty file is refused before any request, so chunk size and count are never taken for
    // size 0.
    if (size == 0) {
        prompter.message(u"文件“"_s + name + u"”没有任何内容！"_s);
        return {};
    }
    const qint64 chunkSize = XmlChunkSize(size);
    const qint64 count = XmlChunkCount(size);
    const QString caption = u"正在上传文档（关闭进度条可中断上传）..."_s;
    // Progress counts in units of 1024 bytes. The window total is size / 1024, and each chunk
    // steps chunkSize / 1024, so a chunk under 1024 bytes does not move the bar.
    const int stepsPerChunk = int(chunkSize / 1024);
    progress.ShowProgress(caption, int(size / 1024));

    // The server checks the validation against the time as written, 24-hour.
    const QString time = session.clock.now().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // One XmlChunk serves every request. Only fileIndex (starting at 1) and content change, so the
    // staff ID, time and validation stay those taken here.
    XmlChunk chunk{session.staff.StaffID, time, XmlValidation(session.staff.StaffID, time), docId, dirId, name,
                   count, 1, size, {}};
    // Retries are counted too, so the upload stops after ten requests per chunk. When they run
    // out, the window closes and empty text is returned.
    for (qint64 requests = 0; requests < 10 * count; ++requests) {
        // The offset comes from the current fileIndex, so a failed chunk is read and sent again
        // from the same place.
        const qint64 offset = (chunk.fileIndex - 1) * chunkSize;
        const std::optional<QByteArray> bytes = ReadSlice(file, offset, std::min(chunkSize, size - offset));
        if (!bytes) {
            progress.CloseProgress();
            prompter.message(u"文件“"_s + name + u"”不存在！"_s);
            return {};
        }
        chunk.content = *bytes;
        const QByteArray document = ComposeXmlChunk(chunk);
        QString text;
        int timeout = 0;
        const QString error = WebPostXml(session, address, document, text, timeout);
        // On success the reply is unframed at the end marker when possible, else taken as is. On
        // error the error text becomes the reply, so the checks and messages below read it.
        const QString reply = error.isEmpty() ? UnframeGetReply(text, Marker::End).value_or(text) : error;
        if (error.isEmpty() && reply.contains(Marker::Success)) {
            progress.StepProgress(stepsPerChunk);
            if (chunk.fileIndex == count) {
                progress.CloseProgress();
                return reply;
            }
            ++chunk.fileIndex;
            // Cancel is checked only after a successful chunk that is not the last. The user
            // already closed the window, so CloseProgress is not called.
            if (progress.ProgressCancelled())
                return {};
            continue;
        }
        // The data folder, not the program's: after an install the program's may not be written.
        QFile failed(QDir(session.db.dataDir()).filePath(u"error.xml"_s));
        // Each failure overwrites error.xml with the document that failed. A failed open is passed
        // over.
        if (failed.open(QIODevice::WriteOnly | QIODevice::Truncate))
            failed.write(document);
        if (progress.ProgressCancelled() || error == RequestError::Cancelled) {
            progress.CloseProgress();
            return {};
        }
        // The window is closed before any question. After a Yes, it is reopened and stepped to
        // offset / 1024, where the retried chunk starts.
        progress.CloseProgress();
        // ReplyError picks out the server's message when it finds one; otherwise the whole reply
        // is shown.
        const QString message = ReplyError(reply).value_or(reply);
        if (reply.contains(u"文档容量不足"_s)) {
            prompter.message(message);
            return {};
        }
        if (!prompter.askYesNo(u"上传出错，是否需要重试？错误信息："_s + message))
            return {};
        progress.ShowProgress(caption, int(size / 1024));
        progress.StepProgress(int(offset / 1024));
    }
    progress.CloseProgress();
    return {};
}
