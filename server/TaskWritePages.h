#pragma once

#include "server/HttpReply.h"

class PageContext;

// Task change pages: save, lock, unlock, delete.
HttpReply TaskModiPage(PageContext& ctx);
HttpReply TaskLockPage(PageContext& ctx);
HttpReply TaskUnlockPage(PageContext& ctx);
HttpReply TaskDelPage(PageContext& ctx);
