/*
 * Decides how the bytes received so far frame one HTTP request. It checks the request line first,
 * then walks the header lines one by one, each ended by CR LF, until the blank line. Along the way
 * it collects the body length, the forwarded address and any Expect line. Each outcome is a status
 * in the returned head, and the views it holds point into received.
 */
#include "server/RequestHead.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsTokenChar(char c)
{
    // Characters allowed in an HTTP token, the grammar for methods and header names.
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "METHOD SP target SP HTTP/1.x"
bool ParseRequestLine(std::string_view line, RequestHead& head)
{
    const std::size_t first = line.find(' ');
    // Exactly two spaces are required: a third space anywhere makes the line malformed.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return false;
    head.method = line.substr(0, first);
    head.target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    // Only HTTP/1.0 and HTTP/1.1 are accepted; the target must be non-empty.
    return IsToken(head.method) && !head.target.empty() && (version == "HTTP/1.1" || version == "HTTP/1.0");
}

RequestHead Refused(RequestHead head, RequestHead::Status status)
{
    head.status = status;
    return head;
}

}  // namespace

RequestHead ScanRequestHead(std::string_view received, const HeadLimits& limits)
{
    using Status = RequestHead::Status;
    RequestHead head;
    // Refused outright, so no NUL byte can reach the parsed views.
    if (received.find('\0') != std::string_view::npos)
        return Refused(head, Status::BadRequest);

    const std::size_t lineEnd = received.find('\n');
    // lineEnd - 1 is the request line's length without CR. With the default limit of 8192, a line
    // of 8193 characters is too long even though it did end.
    if (lineEnd == std::string_view::npos || (lineEnd > 0 && lineEnd - 1 > limits.requestLine)) {
        // The target as far as it came, for the log.
        const std::size_t space = received.substr(0, lineEnd).find(' ');
        if (space != std::string_view::npos)
            head.target = received.substr(space + 1, received.substr(space + 1, lineEnd).find_first_of(" \r\n"));
        // With no newline yet, more than limit+1 bytes already exceed any allowed line plus CR.
        // Example: 8194 bytes without a newline give 414; 100 bytes give Incomplete.
        const bool tooLong = lineEnd != std::string_view::npos || received.size() > limits.requestLine + 1;
        return Refused(head, tooLong ? Status::UriTooLong : Status::Incomplete);
    }
    if (lineEnd == 0 || received[lineEnd - 1] != '\r')
        return Refused(head, Status::BadRequest);
    if (!ParseRequestLine(received.substr(0, lineEnd - 1), head))
        return Refused(head, Status::BadRequest);

    bool haveLength = false;
    bool haveCoding = false;
    std::size_t start = lineEnd + 1;
    for (;;) {
        // Checked at each line start, so a head exceeding the limit is refused even while every
        // single line is short.
        if (start > limits.head)
            return Refused(head, Status::TooLarge);
        const std::size_t end = received.find('\n', start);
        if (end == std::string_view::npos)
            return Refused(head, received.size() > limits.head ? Status::TooLarge : Status::Incomplete);
        if (end == start || received[end - 1] != '\r')
            return Refused(head, Status::BadRequest);
        // The line without its CR LF; an empty line is the blank line that ends the head.
        const std::string_view line = received.substr(start, end - 1 - start);
        if (line.empty()) {
            head.headSize = end + 1;
            break;
        }
        // A bare CR inside a line could be read as a line end elsewhere.
        if (line.find('\r') != std::string_view::npos)
            return Refused(head, Status::BadRequest);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return Refused(head, Status::BadRequest);
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (SameName(name, "Content-Length")) {
            // At most 15 digits keeps the value below 10^15, so the accumulation below cannot
            // overflow size_t. A second Content-Length header is refused even if it carries the
            // same value.
            if (haveLength || value.empty() || value.size() > 15
                || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return Refused(head, Status::BadRequest);
            haveLength = true;
            head.contentLength = 0;
            for (const char c : value)
                head.contentLength = head.contentLength * 10 + std::size_t(c - '0');
        } else if (SameName(name, "Transfer-Encoding")) {
            // Only noted here; the decision waits until all headers are read, since a
            // Content-Length may follow.
            haveCoding = true;
        } else if (SameName(name, "X-Forwarded-For")) {
            // A later header replaces an earlier one, so the last one wins.
            head.forwardedFor = value;
        } else if (SameName(name, "Expect") && SameName(value, "100-continue")) {
            // Each matching line overwrites these, so only the last such line is recorded.
            head.expectLineStart = start;
            head.expectLineSize = end + 1 - start;
        }
        start = end + 1;
    }
    if (haveCoding)
        return Refused(head, haveLength ? Status::BadRequest : Status::LengthRequired);
    head.status = Status::Complete;
    return head;
}
