#pragma once

#include <QString>

class Session;

// The transfers of files to and from the company server in the two formats of
// wire/FileTransfer.h: hex fragments (FragmentUpload.php, FragmentDownload.php) and XML chunks
// (XmlCommDocUpload.php, xmlupload.php). Files are read and written a fragment or chunk at a
// time, never whole.

// Replaces a document's content by fragments read from the file one at a time; extraFields
// ("ID=..&CID=..") follow the fragment's fields. An empty path asks for the file. True with
// the last fragment's reply once every fragment was sent.
bool FragmentUploadFile(Session& session, QString& reply, QString path, const QString& extraFields);

// Fetches the fragments of file id into targetPath. The file is written beside the target and
// takes its place only when complete, so a failed or cancelled download leaves any old file
// as it was. expectedSize, when known (>= 0), must match the bytes received.
bool FragmentDownloadFile(Session& session, const QString& id, const QString& title, const QString& targetPath,
                          qint64 expectedSize = -1);

// Uploads a file in XML chunks to page, reading one chunk at a time. An empty path asks for
// the file. The last chunk's reply payload; empty on failure or when the user stopped.
QString XmlUploadFile(Session& session, QString path, int docId, int dirId, const QString& page);
