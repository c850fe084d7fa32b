// SPDX-License-Identifier: Apache-2.0
#include "ChaosServer.h"

namespace {

// Indexed by ChaosServer::Answer, so the order must match the enum. Each name becomes the first
// path segment of a host. No route is ever scripted under "refused"; that name appears only in
// host URLs.
const char* const kAnswerNames[] = {"ok", "slow", "cut", "wrong", "error", "refused"};

// What each path answers when all goes well.
struct ServedPath {
    const char* path;
    const char* body;
};
// Each entry is scripted in the constructor under every answer the real server gives, from Ok to
// ServerError.
const ServedPath kServedPaths[] = {
    {"task", "done"},
    {"cellid_location/",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
     "<location><coordinates latitude=\"48.1372\" longitude=\"11.5756\" accuracy=\"120\"/></location>"},
    {"wifipool/2.x/", "OK"},
    // No hosts: the scenario keeps choosing which answer each host gives.
    {"startup", "<?xml version=\"1.0\" encoding=\"utf-8\"?><startup><uuid>chaos-client</uuid></startup>"},
};

TestHttpServer::Reply reply(TestHttpServer::Reply::Mode mode, int status, const std::string& body) {
    TestHttpServer::Reply answer;
    answer.mode = mode;
    answer.status = status;
    answer.body = body;
    // Every reply is labelled text/xml, even the plain "done", "OK" and "busy" bodies.
    answer.contentType = "text/xml";
    return answer;
}

}  // namespace

const char* const ChaosServer::kTaskPath = "task";

// Each served path gets one route per answer. For example, "/slow/task" sends "done" in 16-byte
// chunks 5 ms apart. Cut and Wrong ignore the path's own body: Cut sends 4096 'c' bytes and drops
// mid-body, and Wrong sends the same XML fragment for every path.
ChaosServer::ChaosServer() : refusingPort(TestHttpServer::closedPort()) {
    for (const ServedPath& served : kServedPaths) {
        const std::string body = served.body;
        script(Ok, served.path, reply(TestHttpServer::Reply::Whole, 200, body));
        TestHttpServer::Reply slow = reply(TestHttpServer::Reply::Chunked, 200, body);
        slow.chunkSize = 16;
        slow.delayMs = 5;
        script(Slow, served.path, slow);
        script(Cut, served.path, reply(TestHttpServer::Reply::DropMidBody, 200, std::string(4096, 'c')));
        script(Wrong, served.path,
               reply(TestHttpServer::Reply::Whole, 200, "<location><startup x=\"</wrong>"));
        script(ServerError, served.path, reply(TestHttpServer::Reply::Whole, 503, "busy"));
    }
}

void ChaosServer::script(Answer answer, const std::string& path, const TestHttpServer::Reply& reply) {
    // The route is "/" + answer name + "/" + path, which is host(answer) followed by the path, for
    // example "/ok/" + "cellid_location/".
    server.on(std::string("/") + kAnswerNames[answer] + "/" + path, reply);
}

std::string ChaosServer::host(Answer answer) const {
    // Refused points at closedPort(), where nothing is registered. Every other answer shares the
    // one real server.
    const int port = answer == Refused ? refusingPort : server.port();
    return "http://127.0.0.1:" + std::to_string(port) + "/" + kAnswerNames[answer] + "/";
}
