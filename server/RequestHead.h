#pragma once

#include <cstddef>
#include <string_view>

// How the bytes received so far on a connection frame the next request. A request is read
// whole before a worker takes it, so the framing is decided here, once, and strictly:
// whatever the HTTP library might read differently (two lengths, a length beside a
// transfer coding, a line not ended by CR LF, a folded header) is refused, never guessed at,
// because a proxy in front may have framed it the other way.
struct RequestHead {
    enum class Status {
        Incomplete,      // the head has not ended yet
        Complete,        // method, target and the body's length are known
        BadRequest,      // 400
        LengthRequired,  // 411: a transfer coding without a length; bodies come with one
        TooLarge,        // 413: the head is longer than any request needs
        UriTooLong,      // 414
    };
    Status status = Status::Incomplete;
    // Through the blank line that ends the head.
    std::size_t headSize = 0;
    std::size_t contentLength = 0;
    // Views into the scanned bytes; the target as far as it was received.
    std::string_view method;
    std::string_view target;
    // The last X-Forwarded-For header, as a trusted proxy appends it.
    std::string_view forwardedFor;
    // "Expect: 100-continue": where that line lies within the head, so that the interim
    // reply is sent once, by whoever reads the body.
    std::size_t expectLineStart = 0;
    std::size_t expectLineSize = 0;
};

struct HeadLimits {
    // The request line without its CR LF.
    std::size_t requestLine = 8192;
    std::size_t head = 64 * 1024;
};

RequestHead ScanRequestHead(std::string_view received, const HeadLimits& limits = {});
