#pragma once

#include <chrono>

// The library gives every connection one worker thread for as long as it stays open, so
// idle keep-alive clients and clients that trickle their headers each hold a worker. The
// pool is sized well above the 16 idle plus 16 slow clients a small company may see,
// and the two time-outs bound how long a silent peer keeps its worker.
struct HttpLimits {
    int workers = 64;
    std::chrono::seconds keepAliveIdle{5};
    // From the first byte of a request to the end of its headers.
    std::chrono::seconds headerRead{5};
    // From the end of the headers to the end of the body.
    std::chrono::seconds bodyRead{60};
    // Per write; a download reader that stalls this long is dropped.
    std::chrono::seconds write{30};
    int requestsPerConnection = 1000;
};
