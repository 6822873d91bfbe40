// The replies of the document pages as the client reads them: the library, folder rights, a
// stored file's description and an upload's reply. The library tree holds each key once,
// parents before children, and a node for every folder and document.

#include "FuzzInput.h"

#include "docs/FolderRights.h"
#include "docs/Library.h"
#include "docs/StoredFiles.h"
#include "wire/Gbk.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FromGbk(FuzzBytes(data, size));
    const LibraryContents contents = ParseLibrary(text);
    QSet<QString> keys;
    for (const LibraryNode& node : LibraryTree(contents.folders, contents.documents)) {
        Require(keys.isEmpty() ? node.parentKey.isEmpty() : keys.contains(node.parentKey),
                "a node's parent comes before it");
        Require(!keys.contains(node.key), "every key is used once");
        Require(node.parentKey.isEmpty() || IsFolderKey(node.parentKey), "nodes hang under folders");
        keys.insert(node.key);
    }
    for (const LibraryFolder& folder : contents.folders)
        Require(keys.contains(FolderKey(folder.id)), "every folder has a node");
    for (const LibraryDocument& document : contents.documents)
        Require(keys.contains(DocumentKey(document.id)), "every document has a node");

    for (int entry : FolderRights::ParseFolderRights(text))
        Require(entry != 0, "a rights entry names someone");
    Require(ParseStoredFileDescription(text).size >= 0, "a stored size is never negative");
    if (const std::optional<LibraryDocument> uploaded = ParseUploadReply(text))
        Require(uploaded->id > 0, "an uploaded document has an ID");
    if (const std::optional<UploadedAttachment> attachment = ParseAttachmentReply(text))
        Require(!attachment->name.isEmpty(), "an attachment has a name");
    Require(!StoredFileName(text).contains(u'/') && StoredFileName(text) != QStringLiteral(".."), "a name stays in its folder");
    return 0;
}
