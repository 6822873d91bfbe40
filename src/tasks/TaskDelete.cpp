/*
 * Deletes the tasks in the grid's selected rows one by one through TaskDel.php, after the user
 * answers a question built by DeleteQuestion. Each row whose request succeeds is removed from the
 * local table named by the grid's tag and from the grid itself. The progress window steps once per
 * row and is closed at the end, including after a cancel.
 */
#include "tasks/TaskDelete.h"

#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "store/GridModel.h"
#include "store/SqlText.h"
#include "tasks/TaskRecord.h"
#include "wire/Framing.h"

using namespace Qt::StringLiterals;

namespace {

// A longer description is cut to 30 characters and gets an ellipsis.
constexpr qsizetype NamedDescriptionLength = 30;

// One task is named by its description, so the user sees which one goes.
QString DeleteQuestion(const GridModel& grid, int first, int last)
{
    const int description = grid.columnOfField(u"sTCON"_s);
    if (first == last && description >= 0) {
        // Only the first line of the description is used, with any CR removed and whitespace
        // trimmed.
        QString text = grid.text(first, description).section(u'\n', 0, 0).remove(u'\r').trimmed();
        if (!text.isEmpty()) {
            if (text.size() > NamedDescriptionLength)
                text = text.left(NamedDescriptionLength) + u'…';
            return u"您确定要删除任务《"_s + text + u"》？"_s;
        }
    }
    // Used for several rows, for a grid without a description column, or for an empty description;
    // row numbers are shown 1-based.
    return u"您确定要删除第"_s + QString::number(first + 1) + u"至"_s + QString::number(last + 1) + u"行任务？"_s;
}

}  // namespace

void DeleteSelectedTasks(Session& session, GridModel& grid)
{
    // An empty grid or no current row gets a message instead of a question.
    if (grid.rowCount() == 0 || grid.currentRow() < 0) {
        session.prompter.message(u"没有选定要删除的任务！"_s);
        return;
    }
    const int first = grid.selectionFirst();
    const int last = grid.selectionLast();
    if (!session.prompter.askYesNo(DeleteQuestion(grid, first, last)))
        return;

    const QString table = grid.tag();
    session.progress.ShowProgress(u"正在删除任务..."_s, last - first + 1);
    // Bottom row first, so the rows still to visit keep their positions.
    for (int row = last; row >= first; --row) {
        // The task number is read from column 0 of the row.
        const qint64 number = TaskNumber(grid.text(row, 0));
        QString reply;
        int timeout = 0;
        const QString error = WebGetText(session, CompanyPageURL(session, u"TaskDel.php"_s) + u"&ID="_s
                                                      + QString::number(number),
                                         reply, Marker::End, timeout);
        // A cancel stops the loop; rows already deleted stay gone.
        if (error == RequestError::Cancelled)
            break;
        if (!error.isEmpty()) {
            session.prompter.message(error);
        } else {
            // The local row is deleted only when the tag is a valid table name, but the grid row
            // is removed either way.
            if (IsValidTableName(table))
                session.db.ExecuteSql(u"DELETE FROM "_s + QuotedTableName(table) + u" WHERE nID = ?"_s, {number});
            grid.removeRows(row, row);
        }
        session.progress.StepProgress(1);
    }
    session.progress.CloseProgress();
}
