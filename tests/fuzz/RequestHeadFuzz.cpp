// The bytes a connection received, as the server frames the next request in them: a
// complete head lies within them and ends in a blank line, and the same head framed again,
// alone or with anything after it, gives the same method, target and length.

#include "FuzzInput.h"

#include "server/RequestHead.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const RequestHead head = ScanRequestHead(received);
    if (head.status != RequestHead::Status::Complete)
        return 0;
    Require(head.headSize <= size && received.substr(0, head.headSize).ends_with("\r\n\r\n"),
            "a head ends in a blank line within what arrived");
    Require(received.substr(head.headSize - 4, 4) == "\r\n\r\n" && !head.method.empty() && !head.target.empty(),
            "a complete head names a method and a target");
    Require(head.expectLineStart + head.expectLineSize <= head.headSize, "the Expect line lies within the head");

    const std::string alone(received.substr(0, head.headSize));
    for (const std::string& again : {alone, alone + "GET / HTTP/1.1\r\nContent-Length: 9\r\n\r\n"}) {
        const RequestHead framed = ScanRequestHead(again);
        Require(framed.status == RequestHead::Status::Complete && framed.headSize == head.headSize
                    && framed.contentLength == head.contentLength && framed.method == head.method
                    && framed.target == head.target,
                "what follows a head does not change its framing");
    }
    const RequestHead cut = ScanRequestHead(received.substr(0, head.headSize - 1));
    Require(cut.status != RequestHead::Status::Complete, "a head cut short is not complete");
    return 0;
}
