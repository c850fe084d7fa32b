// SPDX-License-Identifier: Apache-2.0
#include "render/TextureFactory.h"

#include "render/Texture.h"
#include "render/TextureResource.h"

namespace Render {

boost::shared_ptr<Resource> TextureFactory::create(const ResourceDesc* desc) {
    // The static cast needs desc to be a Texture, as it is when Texture's constructor supplies
    // this factory.
    return boost::shared_ptr<Resource>(new TextureResource(static_cast<const Texture*>(desc)));
}

}  // namespace Render
