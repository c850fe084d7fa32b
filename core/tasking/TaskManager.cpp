// SPDX-License-Identifier: Apache-2.0
#include "tasking/TaskManager.h"

#include "tasking/impl/TaskManagerImpl.h"

namespace Tasking {

TaskManager* TaskManager::getInstance() {
    // The first call creates the process-wide manager and its worker; later calls return the same
    // one.
    return Util::Singleton<TaskManagerImpl>::getInstance();
}

boost::shared_ptr<TaskManager> TaskManager::create() {
    // Every call builds a new manager with its own worker thread.
    return boost::shared_ptr<TaskManager>(new TaskManagerImpl());
}

}  // namespace Tasking
