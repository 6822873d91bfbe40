#pragma once

#include "server/HttpReply.h"

class PageContext;

// Sign-in and provider pages.
HttpReply ProviderLookupPage(PageContext& ctx);
HttpReply UpdatePage(PageContext& ctx);
HttpReply TestPage(PageContext& ctx);
HttpReply CusValPage(PageContext& ctx);
HttpReply UsersPage(PageContext& ctx);
HttpReply UserModiPage(PageContext& ctx);
HttpReply InitDbPage(PageContext& ctx);
HttpReply StaffValPage(PageContext& ctx);
// The static help page of the login window: whom to ask, and this server's version.
HttpReply SupportPage(PageContext& ctx);
