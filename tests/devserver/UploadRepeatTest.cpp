// SPDX-License-Identifier: Apache-2.0
// Uploads carrying an id: a repeat of one already stored is answered and
// dropped, and the status page counts it.
#include "DevServerFixture.h"
#include "UploadEncoder.h"
#include "statistics/wifipool/UploadConstants.h"

namespace {

// The smallest document the server accepts here: one chunk with no access points.
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\n"
    "<wifipool uuid=\"dev-1\" app_version=\"\" app_platform=\"\" clid=\"0\" manufacter=\"\" model=\"\">"
    "<chunk type=\"normal\" time=\"04122026:175951\" connection=\"wifi\"><bssids "
    "></bssids></chunk></wifipool>";

class UploadRepeatTest : public DevServerFixture {
protected:
    // The body is encoded once per process into a function-local static, since every post sends
    // the same document. Only the X-Upload-Id header varies, and an empty id sends no header.
    httplib::Result post(const std::string& id) {
        static const std::string body = encodeUpload(kDocument, dataFolder, Statistics::kUploadScrambleKey,
                                                     Statistics::kUploadBoundary, 0);
        httplib::Headers headers;
        if (!id.empty()) {
            headers.emplace("X-Upload-Id", id);
        }
        return client->Post(
            "/wifipool/2.x/?uuid=dev-1&gzip=1", headers, body,
            (std::string("multipart/form-data; boundary=") + Statistics::kUploadBoundary).c_str());
    }
};

TEST_F(UploadRepeatTest, ARepeatedIdIsAnsweredButNotStoredAgain) {
    // Of the three posts with a1, the second and third are repeats. b2 and the two without an id
    // are not, which gives two dropped.
    for (const char* id : {"a1", "a1", "b2", "", "", "a1"}) {
        httplib::Result answer = post(id);
        ASSERT_TRUE(answer);
        EXPECT_EQ(200, answer->status) << id;
    }
    const DevServer::Journal journal = server->journal();
    ASSERT_EQ(6u, journal.uploads.size());
    EXPECT_EQ(2u, journal.repeatsDropped);
    std::vector<bool> repeats;
    for (const DevServer::UploadRecord& upload : journal.uploads) {
        repeats.push_back(upload.repeat);
        // A repeat leaves no stored file, and every other upload has one, even though every answer
        // was 200.
        EXPECT_EQ(upload.repeat, upload.storedFile.empty()) << upload.uploadId;
    }
    // Uploads without an id are never taken for repeats.
    EXPECT_EQ((std::vector<bool>{false, true, false, false, false, true}), repeats);

    httplib::Result page = get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(std::string::npos, page->body.find("repeat of a1, dropped"));
    EXPECT_NE(std::string::npos, page->body.find("Repeated uploads dropped: 2"));
    httplib::Result json = get("/status.json");
    ASSERT_TRUE(json);
    EXPECT_NE(std::string::npos, json->body.find("\"repeats_dropped\":2"));
}

TEST_F(UploadRepeatTest, RefusedUploadsAreNotRememberedAndAMalformedIdCountsAsNone) {
    // After refuseUploads(2) the first c3 is answered 503. The third c3 is taken and stored, which
    // shows that a refused id is not remembered as seen.
    server->refuseUploads(2);
    httplib::Result refused = post("c3");
    ASSERT_TRUE(refused);
    EXPECT_EQ(503, refused->status);
    ASSERT_TRUE(post("c3"));
    httplib::Result taken = post("c3");
    ASSERT_TRUE(taken);
    EXPECT_EQ(200, taken->status);
    // An id of 65 characters is journaled as no id at all, so its identical second post is not a
    // repeat either.
    ASSERT_TRUE(post(std::string(65, 'x')));
    ASSERT_TRUE(post(std::string(65, 'x')));

    const DevServer::Journal journal = server->journal();
    ASSERT_EQ(5u, journal.uploads.size());
    EXPECT_EQ(0u, journal.repeatsDropped);
    EXPECT_FALSE(journal.uploads[2].storedFile.empty());
    EXPECT_EQ("", journal.uploads[3].uploadId);
}

}  // namespace
