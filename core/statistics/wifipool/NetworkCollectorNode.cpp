// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/NetworkCollectorNode.h"

namespace Statistics {

// Children are written before the element's own content text. For example, a node "a" with
// attribute text "x=1", content "t" and one bare child "b" gives "<a x=1><b ></b>t</a>".
void NetworkCollectorNode::appendContent(std::string& out) const {
    out += '<';
    appendNodeName(out);
    out += ' ';
    appendNodeTagText(out);
    out += '>';
    for (const boost::shared_ptr<NetworkCollectorNode>& child : children) {
        child->appendContent(out);
    }
    appendContentText(out);
    out += "</";
    appendNodeName(out);
    out += '>';
}

}  // namespace Statistics
