// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/ChildProcess.h"
#include "StatusRunFixture.h"

namespace {

// A cold browser start on a loaded two-core machine takes seconds; a hung one
// is killed at this bound and the test fails saying so.
const int kBrowserSeconds = 50;

// The part of html from the element that starts with open to its end tag.
std::string element(const std::string& html, const std::string& open, const std::string& close) {
    const std::size_t begin = html.find(open);
    const std::size_t end = html.find(close, begin);
    return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                  : html.substr(begin, end - begin);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Headless Chromium, the browser a developer would open the page in.
class StatusPageBrowserTest : public StatusRunFixture {
protected:
    // Runs the browser on the status page with one more action (--dump-dom,
    // --screenshot=...); its exit status, with a test failure naming what
    // went wrong.
    ChildProcess::Result browse(const std::string& action) {
        // The page is our own, on loopback. The sandbox cannot start as root
        // and needs namespaces that containers often lack.
        ChildProcess browser({"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                              "--disable-dev-shm-usage", "--no-first-run",
                              "--user-data-dir=" + dataFolder + "/browser-profile", "--window-size=1200,900",
                              action, server->baseUrl()});
        ChildProcess::Result result;
        result.status = browser.wait(kBrowserSeconds);
        result.output = browser.output();
        EXPECT_NE(127, result.status) << "chromium is not installed (scripts/install-deps.sh installs it)";
        EXPECT_EQ(0, result.status) << "chromium failed or did not finish within " << kBrowserSeconds
                                    << " s:\n"
                                    << browser.errors();
        return result;
    }
};

TEST_F(StatusPageBrowserTest, RendersRowsLinksAndRefusalsAndKeepsAScreenshot) {
    playRequests();

    const std::string dom = browse("--dump-dom").output;
    EXPECT_NE(std::string::npos, dom.find("<title>mapcore devserver</title>")) << dom;
    EXPECT_EQ(3u, count(dom, "<tr class=\"refused\">")) << dom;

    const std::string startups = element(dom, "<table id=\"startups\">", "</table>");
    EXPECT_EQ(1 + 3u, count(startups, "<tr")) << startups;
    EXPECT_NE(std::string::npos, startups.find("refused 400: malformed uuid"));
    // Request text stayed text: escaped markup and visible control characters.
    EXPECT_NE(std::string::npos, startups.find("model=bell\\x07&lt;b&gt;x")) << startups;
    EXPECT_EQ(std::string::npos, startups.find("<b>"));

    const std::string uploads = element(dom, "<table id=\"uploads\">", "</table>");
    EXPECT_EQ(1 + 2u, count(uploads, "<tr")) << uploads;
    EXPECT_NE(std::string::npos, uploads.find("<a href=\"/uploads/upload-000001.xml\">upload-000001.xml</a>"))
        << uploads;
    EXPECT_NE(std::string::npos, uploads.find("refused 415: not a multipart/form-data body"));

    const std::string positionings = element(dom, "<table id=\"positionings\">", "</table>");
    EXPECT_EQ(1 + 3u, count(positionings, "<tr")) << positionings;
    const std::string radios = element(dom, "<table id=\"radios\">", "</table>");
    EXPECT_EQ(1 + 4u, count(radios, "<tr")) << radios;

    std::filesystem::create_directories(DEVSERVER_ARTIFACTS);
    const std::string screenshot = std::string(DEVSERVER_ARTIFACTS) + "/status-page.png";
    std::filesystem::remove(screenshot);
    browse("--screenshot=" + screenshot);
    std::ifstream png(screenshot, std::ios::binary);
    char signature[8] = {};
    ASSERT_TRUE(png.read(signature, sizeof(signature))) << "no screenshot at " << screenshot;
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(signature, 8));
}

}  // namespace
