// A reply body as the client reads it: GBK text, the framing of a GET and of a POST, the
// error line; and the server's framing of the same text read back.

#include "FuzzInput.h"

#include "wire/Framing.h"
#include "wire/Gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FromGbk(FuzzBytes(data, size));
    for (const QString& endMarker : {Marker::End, QStringLiteral("</title>")}) {
        const std::optional<QString> payload = UnframeGetReply(text, endMarker);
        Require(!payload || text.contains(Marker::Start + *payload + endMarker), "a GET payload lies between its markers");
        const PostReply post = UnframePostReply(text, endMarker);
        Require(post.received == text.contains(endMarker), "a POST reply is whole when its end marker came");
        Require(!post.error || text.contains(Marker::Error + *post.error), "a POST error is taken from the text");
    }
    if (const std::optional<QString> error = ReplyError(text))
        Require(text.contains(Marker::Error + *error), "an error is taken from the text");

    // What the server frames is read back as it went out, unless it holds a marker itself
    // (stored text never does).
    if (!text.contains(Marker::Start) && !text.contains(Marker::End)) {
        const QString sent = FromGbk(ToGbk(text));
        Require(UnframeGetReply(FromGbk(FrameReply(text)), Marker::End) == sent, "a framed payload comes back whole");
    }
    return 0;
}
