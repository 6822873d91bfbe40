#pragma once

#include "server/HttpReply.h"

class PageContext;

// The public document library: the library download, folders, documents and folder rights.
HttpReply CommDocClsAllDownPage(PageContext& ctx);
HttpReply CommDocClsAddPage(PageContext& ctx);
HttpReply CommDocClsDelPage(PageContext& ctx);
HttpReply CommDocParentChangPage(PageContext& ctx);
HttpReply CommDocDelPage(PageContext& ctx);
HttpReply CommDocRenamePage(PageContext& ctx);
HttpReply CommDocFolderRightDownPage(PageContext& ctx);
HttpReply CommDocFolderRightUpdatePage(PageContext& ctx);
