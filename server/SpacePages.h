#pragma once

#include "server/HttpReply.h"

class PageContext;

// The company's document space: its capacity and the clean-up of what nothing needs.
HttpReply ModiDocCapcityPage(PageContext& ctx);
HttpReply DocClearPage(PageContext& ctx);
