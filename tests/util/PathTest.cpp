// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "util/Path.h"

TEST(PathTest, SplitsTheLastExtensionOffTheNameAfterTheLastSlash) {
    // Each row checks that the filename follows the last slash and the extension follows the
    // filename's last dot. A dot in a directory name is ignored, and a trailing slash gives empty
    // names. A trailing dot gives an empty extension, while a leading dot makes the rest of the
    // name the extension.
    const char* const cases[][4] = {
        // path, filename, extension, filename without extension
        {"/data/maps.v2/file.tar.gz", "file.tar.gz", "gz", "file.tar"},
        {"/data/maps.v2/readme", "readme", "", "readme"},
        {"plain", "plain", "", "plain"},
        {"/data/dir/", "", "", ""},
        {"/a/name.", "name.", "", "name"},
        {"/home/.profile", ".profile", "profile", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c[1], Path::getFilename(c[0])) << c[0];
        EXPECT_EQ(c[2], Path::getExtension(c[0])) << c[0];
        EXPECT_EQ(c[3], Path::getFilenameWithoutExtension(c[0])) << c[0];
    }
}
