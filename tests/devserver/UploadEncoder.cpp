// SPDX-License-Identifier: Apache-2.0
#include "UploadEncoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

// The document always goes to the same file name in scratchFolder, so each call overwrites the
// last. The script gets key, boundary, path and cut as arguments, and all of its standard output
// becomes the body.
std::string encodeUpload(const std::string& document, const std::string& scratchFolder,
                         const std::string& key, const std::string& boundary, int cut) {
    const std::string path = scratchFolder + "/document";
    std::ofstream(path, std::ios::binary) << document;
    const std::string command = std::string("python3 ") + UPLOAD_ENCODER + " " + key + " " + boundary + " " +
                                path + " " + std::to_string(cut);
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, pipe);
    std::string body;
    char buffer[4096];
    std::size_t got = 0;
    while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        body.append(buffer, got);
    }
    // A failed start or a nonzero exit fails the test, yet whatever was read is still returned.
    EXPECT_TRUE(pipe != nullptr && pclose(pipe) == 0) << command;
    return body;
}
