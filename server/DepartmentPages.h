#pragma once

#include "server/HttpReply.h"

class PageContext;

// The departments, their members and managers, as administrators shape them.
HttpReply DepAddPage(PageContext& ctx);
HttpReply DepDelPage(PageContext& ctx);
HttpReply DepRenamePage(PageContext& ctx);
HttpReply DepModiParentPage(PageContext& ctx);
HttpReply StaffDepModiPage(PageContext& ctx);
HttpReply SetManagerPage(PageContext& ctx);
