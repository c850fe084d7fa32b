// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include <mapcore/statistics/wifipool/NetworkCollectorNode.h>

namespace Statistics {

// Holds the serving cell.
class CellInfosTag : public NetworkCollectorNode {
public:
    // Both strings are copied and later become the network_type and radio_type attributes, escaped
    // when written.
    CellInfosTag(const std::string& networkType, const std::string& radioType)
        : networkType(networkType), radioType(radioType) {}

    void appendNodeName(std::string& out) const override;
    void appendNodeTagText(std::string& out) const override;
    void appendContentText(std::string& out) const override;

private:
    // Set once at construction; nothing in the class changes them afterwards.
    std::string networkType;
    std::string radioType;
};

}  // namespace Statistics
