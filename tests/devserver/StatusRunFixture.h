// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "DevServerFixture.h"
#include "UploadEncoder.h"

// A server that has seen one of each: a new client's startup and one with a
// control character in its model, a startup refused for its uuid, a located,
// an unlocated and a malformed positioning query, an accepted (stored) and a
// refused upload.
class StatusRunFixture : public DevServerFixture {
protected:
    static constexpr const char* kDocument =
        "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\n"
        "<wifipool uuid=\"dev-1\" app_version=\"325\" app_platform=\"android\" clid=\"0\" "
        "manufacter=\"ACME\" "
        "model=\"Phone\"><chunk type=\"normal\" time=\"04122026:175951\" connection=\"wifi\">"
        "<bssids ><bssid name=\"\" channel=\"0\" sigstr=\"-48\" age=\"0\">001A2B3C4D5E</bssid></bssids>"
        "</chunk></wifipool>";

    void playRequests() {
        expectStatus(200, get("/startup?lang=en-US"));
        expectStatus(200, get("/startup?uuid=dev-1&model=bell%07%3Cb%3Ex"));
        expectStatus(400, get("/startup?uuid=bad%01uuid"));
        expectStatus(200, get("/cellid_location/?uuid=dev-1&wifinetworks=001a2b3c4d5e:-60"));
        expectStatus(200, get("/cellid_location/?uuid=dev-1&wifinetworks=0000000000ff:-60"));
        expectStatus(400, get("/cellid_location/?uuid=dev-1&wifinetworks=garbage"));
        const std::string multipart =
            "multipart/form-data; boundary=" + std::string(Statistics::kUploadBoundary);
        expectStatus(200, client->Post("/wifipool/2.x/?gzip=1", encodeUpload(kDocument, dataFolder),
                                       multipart.c_str()));
        expectStatus(415, client->Post("/wifipool/2.x/", "x", "text/plain"));
    }

    static void expectStatus(int status, const httplib::Result& result) {
        ASSERT_TRUE(result) << "no answer";
        EXPECT_EQ(status, result->status) << result->body;
    }
};
