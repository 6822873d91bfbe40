#pragma once

#include "server/HttpReply.h"

class PageContext;

// Files coming in: new library documents and task attachments by XML chunks, new content
// of a library document by hex fragments.
HttpReply XmlCommDocUploadPage(PageContext& ctx);
HttpReply XmlUploadPage(PageContext& ctx);
HttpReply FragmentUploadPage(PageContext& ctx);
