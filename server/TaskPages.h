/*
 * Declares the task download pages, each building its reply from a PageContext.
 */
#pragma once

#include "server/HttpReply.h"

class PageContext;

// Task download pages.
HttpReply TaskViewPage(PageContext& ctx);
HttpReply TaskViewDepPage(PageContext& ctx);
HttpReply TaskDelListPage(PageContext& ctx);
