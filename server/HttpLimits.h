#pragma once

#include <chrono>

// Connections wait for their requests in one hub, so idle and slow clients cost a socket and
// not a worker; workers only serve requests that have arrived whole. The time-outs bound how
// long a silent peer keeps its socket, the counts how many sockets anyone may keep.
struct HttpLimits {
    int workers = 32;
    // Every open connection; the idle ones are closed first when this is reached.
    int connections = 4096;
    // An office behind one address keeps a connection or two per client; eight addresses at
    // the limit still leave room for everyone else.
    int connectionsPerAddress = 512;
    std::chrono::seconds keepAliveIdle{5};
    // From the first byte of a request (or from the connection) to the end of its headers.
    std::chrono::seconds headerRead{5};
    // From the end of the headers to the end of the body.
    std::chrono::seconds bodyRead{60};
    // Per write; a download reader that stalls this long is dropped.
    std::chrono::seconds write{30};
    int requestsPerConnection = 1000;
};
