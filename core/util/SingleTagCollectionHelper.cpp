// SPDX-License-Identifier: Apache-2.0
#include "util/SingleTagCollectionHelper.h"

#include <KD/kd.h>
#include <tinyxml.h>

namespace Util {

bool SingleTagCollectionHelper::onCollectionTag(const TiXmlElement* element) {
    KD_ASSERT(element);
    if (!element) {
        return false;
    }
    // collectionSeen is never cleared, so one helper accepts a single collection over its life; a
    // repeat returns false.
    if (collectionSeen) {
        kdLogFormatMessage("Several <%s> tags", element->Value());
        return false;
    }
    collectionSeen = true;
    return true;
}

bool SingleTagCollectionHelper::onCollectionTagNotFound() {
    // Only a helper made optional lets the parse go on without the collection.
    return optional;
}

}  // namespace Util
