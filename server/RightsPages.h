#pragma once

#include "server/HttpReply.h"

class PageContext;

// View rights, administrators and the staff order.
HttpReply RightSchDownPage(PageContext& ctx);
HttpReply RightSchModiPage(PageContext& ctx);
HttpReply AdminDownPage(PageContext& ctx);
HttpReply AdminEditPage(PageContext& ctx);
HttpReply OrdUpPage(PageContext& ctx);
