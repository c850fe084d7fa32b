// SPDX-License-Identifier: Apache-2.0
#include "devserver/StartupAnswer.h"

#include <tinyxml.h>

#include <map>

namespace DevServer {

namespace {

// The host types the library itself reads; the application's own types fall
// back to "default".
const char* const kOwnHostTypes[] = {"default", "startup", "cellid"};

// Makes a child element that holds text, appends it to parent and returns the child so the caller
// can add attributes. TinyXML takes ownership of nodes linked with LinkEndChild, so they are freed
// with the document.
TiXmlElement* addText(TiXmlElement& parent, const char* name, const std::string& text) {
    TiXmlElement* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(text));
    parent.LinkEndChild(element);
    return element;
}

}  // namespace

std::string StartupAnswer::build(const Config& config, const std::string& baseUrl, const std::string& uuid) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* startup = new TiXmlElement("startup");
    document.LinkEndChild(startup);
    addText(*startup, "uuid", uuid);
    if (!config.deviceId.empty()) {
        addText(*startup, "deviceid", config.deviceId);
    }

    std::map<std::string, std::string> hosts;
    for (const char* type : kOwnHostTypes) {
        hosts[type] = baseUrl;
    }
    for (const auto& host : config.hosts) {
        hosts[host.first] = host.second;
    }
    TiXmlElement* queryHosts = new TiXmlElement("query_hosts");
    startup->LinkEndChild(queryHosts);
    // std::map iterates in key order, so host elements come out sorted by type name rather than in
    // config order.
    for (const auto& host : hosts) {
        addText(*queryHosts, "host", host.second)->SetAttribute("type", host.first);
    }

    TiXmlElement* features = new TiXmlElement("features");
    startup->LinkEndChild(features);
    TiXmlElement* scanner = new TiXmlElement("network_scanner");
    // The switch is written as 1 or 0, not as true or false.
    scanner->SetAttribute("enabled", config.networkScanner ? 1 : 0);
    scanner->SetAttribute("scan_timeout", config.scanTimeout);
    scanner->SetAttribute("send_timeout", config.sendTimeout);
    features->LinkEndChild(scanner);

    // The printer indents with two spaces and includes the XML declaration linked first.
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace DevServer
