// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <mapcore/statistics/wifipool/NetworkCollectorNode.h>
#include <mapcore/statistics/wifipool/RequestInfo.h>

namespace Statistics {

// The bytes a measured request sent.
class UploadedTag : public NetworkCollectorNode, private boost::noncopyable {
public:
    // Shares the record rather than copying it, so the size written is the one the record holds
    // when the tag is appended.
    explicit UploadedTag(const boost::shared_ptr<RequestInfo>& info) : info(info) {}

    void appendNodeName(std::string& out) const override;
    void appendNodeTagText(std::string& out) const override;
    void appendContentText(std::string& out) const override;

private:
    // Keeps the record alive for as long as the tag exists.
    boost::shared_ptr<RequestInfo> info;
};

}  // namespace Statistics
