// An upload's body as the server reads it: an XML chunk, and a hex fragment. Whatever
// reads, composes back to a document that reads the same.

#include "FuzzInput.h"

#include "wire/FileTransfer.h"

// Each chunk that parses is composed and parsed again, and every number, text and the content must
// come back equal, so the composer and the parser stay each other's inverse. A hex fragment must
// encode back to its own digits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    if (const std::optional<XmlChunk> chunk = ParseXmlChunk(bytes)) {
        const std::optional<XmlChunk> again = ParseXmlChunk(ComposeXmlChunk(*chunk));
        Require(again.has_value(), "a chunk read composes to a chunk that reads");
        Require(again->userId == chunk->userId && again->validation == chunk->validation && again->docId == chunk->docId
                    && again->dirId == chunk->dirId && again->fileCount == chunk->fileCount
                    && again->fileIndex == chunk->fileIndex && again->fileSize == chunk->fileSize,
                "numbers survive");
        Require(again->timeText == chunk->timeText && again->fileName == chunk->fileName, "texts survive");
        Require(again->content == chunk->content, "content survives");
    }

    // Latin-1 maps each byte to one character, so the digits are compared byte for byte with what
    // came in.
    const QString text = QString::fromLatin1(bytes);
    if (const std::optional<QByteArray> fragment = DecodeFragment(text)) {
        const QString digits = text.startsWith(FragmentMarker) ? text.sliced(FragmentMarker.size()) : text;
        // The digits are compared in upper case, so input in lower case still matches. For
        // example, "ab01" decodes to two bytes, which encode to "AB01". The marker is stripped
        // first when present.
        Require(EncodeFragment(*fragment, false) == digits.toUpper(), "a fragment decodes to the bytes its digits name");
    }
    return 0;
}
