#pragma once

#include "server/HttpReply.h"

class PageContext;

// Organisation, staff order, announcement and logo.
HttpReply DepAllDownPage(PageContext& ctx);
HttpReply OrderFilePage(PageContext& ctx);
HttpReply BtnDownPage(PageContext& ctx);
// Any staff member may change the announcement: the bulletin is offered to everybody.
HttpReply BtnUpPage(PageContext& ctx);
// The company's logo.jpg as raw bytes; 404 "Not Found" when there is none.
HttpReply LogoPage(PageContext& ctx);
