#pragma once

#include "server/HttpReply.h"

class PageContext;

// Staff records and passwords, and the provider's side of the company record.
HttpReply StaffDownPage(PageContext& ctx);
HttpReply StaffModiPage(PageContext& ctx);
HttpReply StaffDelPage(PageContext& ctx);
HttpReply PsdModiPage(PageContext& ctx);
// Provider pages: the company's name and password, and its list of login names.
HttpReply CusModiPage(PageContext& ctx);
HttpReply ProviderStaffModiPage(PageContext& ctx);
