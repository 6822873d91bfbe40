#pragma once

#include "server/HttpReply.h"

#include <QString>

class PageContext;
class Statement;

// Task download pages.
HttpReply TaskViewPage(PageContext& ctx);
HttpReply TaskViewDepPage(PageContext& ctx);
HttpReply TaskDelListPage(PageContext& ctx);

// The columns a task record is written from, in the order of TaskRecordText.
extern const char* const TaskRecordColumns;
// One task as the client parses it: 21 positions joined by "<|>", then "<||>". Line breaks
// in values are written "<+>" and unset dates "0000-00-00 00:00:00".
QString TaskRecordText(const Statement& row);
