// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <KD/kd.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "network/HttpConnection.h"
#include "network/HttpRequest.h"

// Runs connections with at most `inFlight` open at once, refilling from the
// finished callback, on the benchmark's thread.
class HttpFetcher {
public:
    // Keeps a reference to urls, not a copy; inFlight caps how many connections are started before
    // any of them finishes.
    HttpFetcher(const std::vector<std::string>& urls, int inFlight) : urls(urls), inFlight(inFlight) {}

    // Returns true only if every connection finished with code 0. With requests 0 nothing starts
    // and it returns true at once. bytes is not reset here, so it sums over every run.
    bool run(int requests) {
        started = 0;
        finished = 0;
        failed = false;
        remaining = requests;
        // Example: with requests 10 and inFlight 4, this starts four connections; each finish then
        // starts one more until started reaches 10.
        while (started < inFlight && started < remaining) {
            startNext();
        }
        // finished rises only in onFinished, so this loop relies on waiting for events to deliver
        // those callbacks on this thread.
        while (finished < remaining) {
            kdWaitEvent(static_cast<KDust>(-1));
        }
        return !failed;
    }

    std::size_t bytes = 0;

private:
    // URLs are used round robin: with three URLs the fifth request (started 4) fetches urls[1].
    // started also serves as the connection's id.
    void startNext() {
        boost::shared_ptr<Network::HttpRequest> request =
            Network::HttpRequest::create(urls[started % urls.size()].c_str(), "GET", 30000, false);
        boost::shared_ptr<Network::HttpConnection> connection = boost::make_shared<Network::HttpConnection>(
            request, boost::weak_ptr<Network::NetworkSpeedCollector>(), started);
        connection->setOnBodyDataReceivedCallback(
            Network::HttpConnection::OnBodyDataReceivedCallback::make<HttpFetcher, &HttpFetcher::onBody>(
                this),
            true);
        connection->setOnFinishedCallback(
            Network::HttpConnection::OnFinishedCallback::make<HttpFetcher, &HttpFetcher::onFinished>(this));
        connection->start();
        // open keeps a reference to each connection until its finished callback removes it.
        open.push_back(connection);
        ++started;
    }
    void onBody(boost::shared_ptr<Network::HttpConnection>, boost::shared_ptr<Network::DataChunk> chunk) {
        bytes += chunk->size();
    }
    void onFinished(boost::shared_ptr<Network::HttpConnection> connection, int code) {
        // Sticky: one nonzero code fails the whole run.
        failed = failed || code != 0;
        ++finished;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (open[i] == connection) {
                open.erase(open.begin() + i);
                break;
            }
        }
        // Refills the slot just freed, so no more than inFlight connections are open at once.
        if (started < remaining) {
            startNext();
        }
    }

    const std::vector<std::string>& urls;
    const int inFlight;
    int started = 0;
    int finished = 0;
    int remaining = 0;
    bool failed = false;
    std::vector<boost::shared_ptr<Network::HttpConnection> > open;
};
