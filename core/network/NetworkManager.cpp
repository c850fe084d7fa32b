// SPDX-License-Identifier: Apache-2.0
#include "network/NetworkManager.h"

#include "network/impl/NetworkManagerImpl.h"

namespace Network {

// Every caller receives the same process-wide NetworkManagerImpl, seen through this interface.
NetworkManager* NetworkManager::getInstance() {
    return Util::Singleton<NetworkManagerImpl>::getInstance();
}

}  // namespace Network
