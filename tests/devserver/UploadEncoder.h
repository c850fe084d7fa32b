// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "statistics/wifipool/UploadConstants.h"

// The multipart body that Python (an implementation independent of the
// library) makes of document: gzip, scrambling with key and the boundary.
// cut drops that many bytes from the end of the gzip data. The document is
// written to a file in scratchFolder on the way. Empty, with a test failure,
// when the encoder fails.
std::string encodeUpload(const std::string& document, const std::string& scratchFolder,
                         const std::string& key = Statistics::kUploadScrambleKey,
                         const std::string& boundary = Statistics::kUploadBoundary, int cut = 0);
