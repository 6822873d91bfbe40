#pragma once

#include "server/HttpReply.h"

class PageContext;

// Stored files going out: the description, fragments, piece files and their tickets; the
// company's document space and its clean-up.
HttpReply DocDownPage(PageContext& ctx);
HttpReply FragmentDownloadPage(PageContext& ctx);
HttpReply DocTempDelPage(PageContext& ctx);
HttpReply PieceFilePage(PageContext& ctx);
HttpReply DownPage(PageContext& ctx);
