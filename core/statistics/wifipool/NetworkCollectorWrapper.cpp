// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/NetworkCollectorWrapper.h"

#include <tinyxml.h>

#include "startup/StartupData.h"
#include "util/Logger.h"
#include "util/XmlUtils.h"

namespace Statistics {

namespace {

// These are periods in seconds. They are used only when an enabled "network_scanner" element lacks
// the attribute.
const int kDefaultScanTimeout = 30;
const int kDefaultSendTimeout = 120;

// The named first child element, or null after logging its absence.
const TiXmlElement* child(const TiXmlNode* parent, const char* name) {
    // A null parent is passed through, so a missing level logs its own name and then yields null.
    const TiXmlElement* element = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
    if (element == nullptr) {
        Logger::log(Logger::Debug, "NetworkCollectorWrapper::parseStartup()[startup does not contain %s tag]",
                    name);
    }
    return element;
}

}  // namespace

// The periods stay zero until an enabled section is parsed. They are handed over as they are, and
// the collector refuses a period under one second and keeps its current one.
NetworkCollectorWrapper::NetworkCollectorWrapper() : scanTimeout(0), sendTimeout(0) {}

void NetworkCollectorWrapper::doParseStartup(const TiXmlDocument& document) {
    Logger::log(Logger::Debug, "NetworkCollectorWrapper::doParseStartup()");
    const TiXmlElement* startup = child(&document, "startup");
    const TiXmlElement* features = startup != nullptr ? child(startup, "features") : nullptr;
    const TiXmlElement* scanner = features != nullptr ? child(features, "network_scanner") : nullptr;
    // If "startup", "features" or "network_scanner" is missing, the periods and the switch are
    // left untouched.
    if (scanner == nullptr) {
        return;
    }
    // A missing "enabled" attribute reads as 0, so the section counts as disabled.
    if (Util::XmlUtils::getIntAttr(scanner, "enabled", 0) == 0) {
        // The switch stays as an earlier answer left it.
        Logger::log(Logger::Debug, "NetworkCollectorWrapper::parseStartup()[disabled]");
        return;
    }
    // Each attribute falls back on its own. For example, no scan_timeout and send_timeout="60"
    // give periods of 30 and 60.
    scanTimeout = Util::XmlUtils::getIntAttr(scanner, "scan_timeout", kDefaultScanTimeout);
    sendTimeout = Util::XmlUtils::getIntAttr(scanner, "send_timeout", kDefaultSendTimeout);
    enableFromStartup(true);
}

void NetworkCollectorWrapper::doOnStartupReadyAndEnabled() {
    Logger::log(Logger::Debug, "NetworkCollectorWrapper::doOnStartupReadyAndEnabled()");
    // The collector is stopped first so that the setters do not restart running timers. The next
    // start() then uses the new host and periods, and the first scan comes one scan period later.
    collector.stop();
    setParamsFromStartup();
    collector.start();
}

void NetworkCollectorWrapper::setParamsFromStartup() {
    Startup::StartupData* data = Startup::StartupData::getInstance();
    collector.setUuid(data->uuid.c_str());
    // Uploads go to the startup data's default host.
    collector.setBaseUrl(data->getHost(Startup::StartupData::HOST_DEFAULT).c_str());
    collector.setLang(data->lang.c_str());
    collector.setScanTimeout(scanTimeout);
    collector.setSendTimeout(sendTimeout);
}

void NetworkCollectorWrapper::doOnStopByUser() {
    collector.stop();
}

void NetworkCollectorWrapper::init() {
    Startup::StartupFeature::init();
}

void NetworkCollectorWrapper::shutdown() {
    Startup::StartupFeature::shutdown();
    // Stopping drops uploads in flight and chunks being collected. Finished chunks are kept for a
    // later start.
    collector.stop();
}

bool NetworkCollectorWrapper::onPaused() {
    Logger::log(Logger::Debug, "NetworkCollectorWrapper::onPaused()");
    collector.onPaused();
    return true;
}

bool NetworkCollectorWrapper::onResumed() {
    Logger::log(Logger::Debug, "NetworkCollectorWrapper::onResumed()");
    collector.onResumed();
    return true;
}

}  // namespace Statistics
