// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <mapcore/render/ResourceLink.h>

namespace Render {

// Drawing thread only.
class ResourceLinkImpl : public ResourceLink {
public:
    // Pairs a resource description with the shared resource made from it. clearDesc() only forgets
    // the description pointer, which this class never deletes, while the shared_ptr keeps the
    // resource alive for as long as the link exists.
    ResourceLinkImpl(const ResourceDesc* desc, const boost::shared_ptr<Resource>& resource)
        : desc(desc), resource(resource) {}

    const ResourceDesc* getDesc() const override { return desc; }
    void clearDesc() override { desc = nullptr; }
    const boost::shared_ptr<Resource>& getResource() const override { return resource; }

private:
    const ResourceDesc* desc;
    boost::shared_ptr<Resource> resource;
};

}  // namespace Render
