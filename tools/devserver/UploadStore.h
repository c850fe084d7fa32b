// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "devserver/Journal.h"

namespace DevServer {

// Keeps accepted uploads in a folder: upload-000001.xml, upload-000002.xml
// ... holding each decoded document, and index.tsv with one line per upload
// (file, UTC time, body bytes, chunks, chunk types, uuid, model). Numbering
// goes on after the files of earlier runs. The folder is made when missing.
// Not thread-safe: the server calls it under its lock.
class UploadStore {
public:
    static const char* const kIndexName;

    explicit UploadStore(std::string folder);

    // Makes the folder when missing and checks that files can be made in it.
    // False, with error set, when not.
    bool prepare(std::string& error);

    // Writes record.document and its index line; sets record.storedFile.
    // False, with error set, when the folder cannot be written.
    bool store(UploadRecord& record, std::string& error);

    // The document stored as name ("upload-NNNNNN.xml", of this run or an
    // earlier one). False for any other name or a file that cannot be read.
    bool read(const std::string& name, std::string& document) const;

private:
    bool canWrite(std::string& error) const;

    std::string folder;
    bool prepared;
    unsigned long next;
};

}  // namespace DevServer
