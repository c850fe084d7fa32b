// SPDX-License-Identifier: Apache-2.0
#include "ApplicationLife.h"

#include <KD/kdext.h>
#include <pal/Simulation.h>
#include <pal/SimulationInput.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "ChaosApp.h"
#include "location/LocationManager.h"
#include "network/NetworkManager.h"
#include "network/impl/NetworkManagerImpl.h"
#include "redraw/ViewRedrawManager.h"
#include "startup/StartupController.h"
#include "startup/StartupData.h"
#include "statistics/wifipool/NetworkCollector.h"
#include "support/RealTimeBound.h"
#include "util/SingletonStorage.h"

namespace {

// The constructor makes this many PositioningSlot objects, and every positioning step picks one
// with pick(kPositioningSlots), so slot indices run from 0 to 2.
const int kPositioningSlots = 3;
// settle returns only after this many pumps in a row that found the network idle; any busy pump
// starts the count again.
const int kIdlePumps = 5;
// failure() prints these last log lines; onLogLine drops the oldest once the 41st arrives.
const std::size_t kRecentLogLines = 40;
// Each drain round advances the virtual clock by one second, which is why the breach texts give
// this bound in seconds.
const int kDrainRounds = 300;
// Virtual time counts a millisecond as 1,000,000 units, so kSecond is 10^9 of them.
const KDust kMillisecond = 1000000ull;
const KDust kSecond = 1000 * kMillisecond;
// A real-time limit for settle, measured from the first pump that finds the network busy.
const std::chrono::milliseconds kLongestRealWait(30000);
// advanceTime picks one of these six durations with one script byte; a byte of 9 gives index 3,
// five seconds.
const KDust kTimeSteps[] = {16666666ull, 100 * kMillisecond, kSecond,
                            5 * kSecond, 15 * kSecond,       61 * kSecond};
// touchView cycles through these pairs, passing each as the two arguments of pal::setContextSize.
const int kContextSizes[][2] = {{480, 800}, {800, 480}, {320, 240}};
// The text of the assertion that hiding a view which is not shown makes.
const char kHideNotShownAssertion[] = "it != runningViews.end()";

// What onLocationHeard does when the watcher hears a position. startLocation reads it with
// pick(ActionCount), so ActionCount must stay the last entry.
enum WatcherAction {
    StopCollectorOnPosition,
    DestroyCollectorOnPosition,
    RemoveWatcherOnPosition,
    ActionCount
};

// Callers treat null as no network manager yet and skip their checks.
Network::NetworkManagerImpl* existingManager() {
    return Util::Singleton<Network::NetworkManagerImpl>::getExistingInstance();
}

// mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer. An
// empty result means failure, and boot aborts on it.
std::string makeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mapcore-chaos-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::string();
    }
    return pattern;
}

}  // namespace

// The step's opcode byte indexes this table, so reordering it changes what every seed plays. Two
// entries appear twice and so are picked about twice as often. With 31 entries, a byte of 40 gives
// 40 % 31 = 9, change reachability.
const ApplicationLife::Step ApplicationLife::kSteps[] = {
    {"advance time", &ApplicationLife::advanceTime},
    {"pause app", &ApplicationLife::pauseApp},
    {"resume app", &ApplicationLife::resumeApp},
    {"pause view", &ApplicationLife::pauseView},
    {"resume view", &ApplicationLife::resumeView},
    {"show view", &ApplicationLife::showView},
    {"hide view", &ApplicationLife::hideView},
    {"arm view re-entry", &ApplicationLife::armView},
    {"touch view", &ApplicationLife::touchView},
    {"change reachability", &ApplicationLife::changeReachability},
    {"toggle offline mode", &ApplicationLife::toggleOfflineMode},
    {"submit task", &ApplicationLife::submitTask},
    {"submit task", &ApplicationLife::submitTask},
    {"cancel task", &ApplicationLife::cancelTask},
    {"release task", &ApplicationLife::releaseTask},
    {"make task ready", &ApplicationLife::makeTaskReady},
    {"submit positioning", &ApplicationLife::submitPositioning},
    {"cancel positioning", &ApplicationLife::cancelPositioning},
    {"drop positioning", &ApplicationLife::dropPositioning},
    {"start location", &ApplicationLife::startLocation},
    {"stop location", &ApplicationLife::stopLocation},
    {"satellite fix", &ApplicationLife::satelliteFix},
    {"satellite status", &ApplicationLife::satelliteStatus},
    {"create collector", &ApplicationLife::createCollector},
    {"stop collector", &ApplicationLife::stopCollector},
    {"destroy collector", &ApplicationLife::destroyCollector},
    {"switch server answer", &ApplicationLife::switchServerAnswer},
    {"wait for answers", &ApplicationLife::waitForAnswers},
    {"hide a view not shown", &ApplicationLife::hideViewNotShown},
    {"fetch startup", &ApplicationLife::fetchStartup},
    {"advance time", &ApplicationLife::advanceTime},
};
// Derived from the array, so a new entry changes the opcode range without further edits.
const int ApplicationLife::kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

// appPaused starts true because the application is resumed only in startApplication. The watcher's
// callback leads to onLocationHeard.
ApplicationLife::ApplicationLife(ChaosServer& server)
    : server(server),
      taskPool(report),
      watcher([this] { onLocationHeard(); }),
      watcherAction(StopCollectorOnPosition),
      watching(false),
      answer(ChaosServer::Ok),
      reachability(1),
      appPaused(true),
      contextSizeIndex(0),
      steps(0) {
    // Only the exact value "1" echoes steps, log lines and assertions to stderr.
    const char* echo = std::getenv("MAPCORE_CHAOS_LOG");
    echoLog = echo != nullptr && std::string(echo) == "1";
    // The slots sit behind unique_ptr, so their addresses stay put while the vector is in use.
    for (int i = 0; i < kPositioningSlots; ++i) {
        positioning.emplace_back(new PositioningSlot(report));
    }
}

// The error_code overload reports failure instead of throwing, so the destructor cannot throw
// while removing the folder boot made.
ApplicationLife::~ApplicationLife() {
    if (!fileRoot.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fileRoot, ignored);
    }
}

// The loop stops at the first breach, at maxSteps or when the script runs out. Drain and shutdown
// run in every case, so leftovers are checked even after a breach. They are logged as step steps+1
// so a finding there is not charged to the last played step.
bool ApplicationLife::live(ByteScript& script, int maxSteps) {
    boot();
    startApplication();
    while (report.holds() && steps < maxSteps && !script.exhausted()) {
        ++steps;
        // One byte chooses the step, and the step's own reads follow it in the script.
        const Step& step = kSteps[script.pick(kStepCount)];
        report.enterStep(steps, step.name);
        if (echoLog) {
            std::fprintf(stderr, "[step %d] %s\n", steps, step.name);
        }
        playStep(step, script);
    }
    report.enterStep(steps + 1, "drain");
    // An exception escaping the drain is reported as a breach, as in playStep.
    try {
        drain();
    } catch (const std::exception& exception) {
        report.breach(std::string("exception escaped: ") + exception.what());
    }
    report.enterStep(steps + 1, "shut down");
    shutDown();
    return report.holds();
}

// Pumping after the step delivers what it posted within the same step. Views hidden without
// deletion are freed only after that pump, so the library's callbacks during it still find them
// alive. Then every invariant is checked.
void ApplicationLife::playStep(const Step& step, ByteScript& script) {
    // The library promises no exceptions; one that escapes is a finding like any other.
    try {
        (this->*step.play)(script);
        kdPumpEvents();
    } catch (const std::exception& exception) {
        report.breach(std::string("exception escaped: ") + exception.what());
    }
    hiddenThisStep.clear();
    checkInvariants();
}

// The log sink appends under recordsMutex, so the copy of recentLog takes the same lock.
std::string ApplicationLife::failure() const {
    std::string text = report.first();
    std::lock_guard<std::mutex> lock(recordsMutex);
    text += "\nlast log lines:";
    for (const std::string& line : recentLog) {
        text += "\n  " + line;
    }
    return text;
}

// A life cannot run without a file root, so failure ends the process. The assertion handler and
// log sink are set before pal::start, so anything raised while the platform starts is recorded.
void ApplicationLife::boot() {
    fileRoot = makeTempFolder();
    if (fileRoot.empty()) {
        std::perror("mapcore chaos: cannot create a temporary folder");
        std::abort();
    }
    pal::setFileRoot(fileRoot);
    pal::resetSimulation();
    pal::useVirtualClock();
    pal::setAssertionHandler(
        [this](const char* expression, const char* file, int line) { onAssertion(expression, file, line); });
    pal::setLogSink([this](const char* line) { onLogLine(line); });
    Util::SingletonStorage::resetForNextPalCycle();
    ChaosApp::registerOnce();
    pal::start();
}

// Without a running application the breach ends live's loop before any step. The pause hook keeps
// appPaused in step with the application. Radio answers are scripted with zero delay. The final
// resume and pump leave the application running before the first step.
void ApplicationLife::startApplication() {
    ChaosApp* app = ChaosApp::running();
    if (app == nullptr) {
        report.breach("the application did not start");
        return;
    }
    app->setPauseHook([this](bool paused) { onAppPauseChanged(paused); });
    Startup::StartupData* startup = Startup::StartupData::getInstance();
    startup->uuid = "chaos-client";
    // The startup cycle has its own tests; here the answer is taken as received.
    startup->startupReady = true;
    setAnswer(ChaosServer::Ok);
    pal::scriptWifiScan(pal::Answer::after(0),
                        {{"00:1a:2b:3c:4d:5e", "chaos", -60}, {"00:1a:2b:3c:4d:5f", "", -85}});
    pal::scriptCellInfo(pal::Answer::after(0), {true, 23010, 4021, "26201", "262"});
    pal::scriptSignalStrength(pal::Answer::after(0), true, -71);
    pal::setReachability(reachability);
    pal::postAppResumed();
    kdPumpEvents();
}

// --- Invariants -------------------------------------------------------------------------------

void ApplicationLife::checkInvariants() {
    // Assertions recorded since the last check become breaches first.
    checkAssertions();
    if (ChaosTask::liveCount() > kMaxLiveTasks) {
        report.breach(std::to_string(ChaosTask::liveCount()) + " tasks alive");
    }
    Network::NetworkManagerImpl* manager = existingManager();
    // Queued and held-back tasks count together against kMaxLiveTasks.
    if (manager != nullptr && manager->getTaskCount() + manager->getUnreadyCount() > kMaxLiveTasks) {
        report.breach("the network manager holds " + std::to_string(manager->getTaskCount()) + " tasks and " +
                      std::to_string(manager->getUnreadyCount()) + " held back");
    }
    if (taskPool.bufferedBytes() > kMaxQueuedBytes) {
        report.breach(std::to_string(taskPool.bufferedBytes()) + " bytes buffered by tasks");
    }
}

// The swap takes the records under the lock and empties them, so each assertion is reported once
// and report.breach runs outside the lock.
void ApplicationLife::checkAssertions() {
    std::vector<std::string> recorded;
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        recorded.swap(assertions);
    }
    for (const std::string& assertion : recorded) {
        report.breach("assertion " + assertion);
    }
}

// A matching expected assertion is swallowed once and the expectation cleared, so an identical
// second one is still recorded. The echo to stderr happens even for the expected one.
void ApplicationLife::onAssertion(const char* expression, const char* file, int line) {
    if (echoLog) {
        std::fprintf(stderr, "[assertion] %s:%d: %s\n", file, line, expression);
    }
    std::lock_guard<std::mutex> lock(recordsMutex);
    if (!expectedAssertion.empty() && expectedAssertion == expression) {
        expectedAssertion.clear();
        return;
    }
    assertions.push_back(std::string(expression) + " at " + file + ":" + std::to_string(line));
}

// A bounded window of the most recent lines.
void ApplicationLife::onLogLine(const char* line) {
    if (echoLog) {
        std::fprintf(stderr, "[log] %s\n", line);
    }
    std::lock_guard<std::mutex> lock(recordsMutex);
    recentLog.push_back(line);
    if (recentLog.size() > kRecentLogLines) {
        recentLog.pop_front();
    }
}

// False also when no manager exists.
bool ApplicationLife::networkBusy() const {
    Network::NetworkManagerImpl* manager = existingManager();
    return manager != nullptr &&
           manager->getNetworkActivityStatus() == Network::NetworkManager::NetworkActive;
}

// This only pumps and waits; it never advances virtual time. The real-time bound is made lazily on
// the first busy pump and lives for the rest of the call. It is checked after each wait, and
// expiry is a breach that ends the call.
void ApplicationLife::settle() {
    std::unique_ptr<RealTimeBound> bound;
    for (int idlePumps = 0; idlePumps < kIdlePumps;) {
        kdPumpEvents();
        if (!networkBusy()) {
            ++idlePumps;
            continue;
        }
        idlePumps = 0;
        if (!bound) {
            bound.reset(new RealTimeBound(kLongestRealWait));
        }
        // Passes the largest KDust value as the wait time.
        kdWaitEvent(static_cast<KDust>(-1));
        if (bound->expired()) {
            report.breach("no answer from the loopback server within 30 s of real time");
            return;
        }
    }
}

// --- The end of a life ---------------------------------------------------------------------------

void ApplicationLife::drain() {
    // Held tasks are finished first, while views, positioning, watcher and collector still exist.
    // Then everything is taken down and the application paused. Each round settles, ends offline
    // mode and stops once nothing is queued or held back; otherwise it advances one virtual
    // second.
    checkInvariants();
    finishHeldTasks();
    ChaosApp* app = ChaosApp::running();
    // The view is hidden before it is deleted, so the application never keeps a pointer to a freed
    // view.
    for (std::unique_ptr<ChaosView>& view : views) {
        if (view && app != nullptr) {
            app->hideView(view.get());
        }
        view.reset();
    }
    taskPool.releaseAll();
    for (std::unique_ptr<PositioningSlot>& slot : positioning) {
        slot->drop();
    }
    if (watching) {
        Location::LocationManager::getInstance()->removeLocationListener(&watcher);
        watching = false;
    }
    collector.reset();
    // Paused, the location manager's providers stop asking.
    if (!appPaused) {
        pal::postAppPaused();
    }
    Network::NetworkManagerImpl* manager = existingManager();
    int round = 0;
    for (; round < kDrainRounds && report.holds(); ++round) {
        settle();
        endOfflineMode();
        if (manager->getTaskCount() + manager->getUnreadyCount() == 0) {
            break;
        }
        pal::advanceTime(kSecond);
    }
    // round reaches kDrainRounds only when every round ran without emptying the manager; a loop
    // cut short by a breach adds no second report.
    if (round == kDrainRounds) {
        report.breach("the network manager did not drain: " + std::to_string(manager->getTaskCount()) +
                      " tasks and " + std::to_string(manager->getUnreadyCount()) + " held back after " +
                      std::to_string(kDrainRounds) + " s");
    }
    checkInvariants();
}

// With the network back, the server answering and the application running,
// every task its owner still holds must come to its final callback: a retry
// lost while the application was in the background shows here.
void ApplicationLife::finishHeldTasks() {
    // Every cause that could keep a task back is undone: the server answers Ok, the application
    // resumes, reachability becomes 1 and the pool's tasks are made ready.
    setAnswer(ChaosServer::Ok);
    if (appPaused) {
        pal::postAppResumed();
        kdPumpEvents();
    }
    reachability = 1;
    pal::setReachability(reachability);
    taskPool.readyAll();
    // Held-back tasks are looked at again when offline mode ends.
    Network::NetworkManager::getInstance()->changeOfflineModeStatus(Network::NetworkManager::OfflineModeOn);
    // Each round settles, ends offline mode and returns once no task is unfinished; otherwise one
    // virtual second passes so timers in the library can fire.
    for (int round = 0; round < kDrainRounds && report.holds(); ++round) {
        settle();
        endOfflineMode();
        if (taskPool.unfinishedCount() == 0) {
            return;
        }
        pal::advanceTime(kSecond);
    }
    if (taskPool.unfinishedCount() != 0) {
        report.breach(std::to_string(taskPool.unfinishedCount()) + " held tasks never finished within " +
                      std::to_string(kDrainRounds) + " s with the network and the server back");
    }
}

// Only the application switches offline mode off, as one does that sees the
// network back; a finish made offline and delivered late switches it on again.
void ApplicationLife::endOfflineMode() {
    // The pump delivers the change before the caller reads the manager's counts.
    Network::NetworkManager::getInstance()->changeOfflineModeStatus(Network::NetworkManager::OfflineModeOff);
    kdPumpEvents();
}

// Assertions raised during platform shutdown are still recorded, because the handlers are cleared
// only afterwards. After that, later platform calls no longer reach this object.
void ApplicationLife::shutDown() {
    pal::shutdown();
    checkAssertions();
    checkLeftovers();
    pal::setAssertionHandler(pal::AssertionHandler());
    pal::setLogSink(pal::LogSink());
}

// After shutdown every task, timer, listener, location start and radio request must be gone.
void ApplicationLife::checkLeftovers() {
    if (ChaosTask::liveCount() != 0) {
        report.breach(std::to_string(ChaosTask::liveCount()) + " tasks alive after shutdown");
    }
    if (pal::activeTimerCount() != 0) {
        report.breach(std::to_string(pal::activeTimerCount()) + " timers left after shutdown");
    }
    if (pal::reachabilityListeners() != 0) {
        report.breach("reachability still listened to after shutdown");
    }
    if (pal::isLocationStarted()) {
        report.breach("satellite location still started after shutdown");
    }
    if (pal::unreleasedRecords() != 0 || pal::pendingWifiScans() != 0 ||
        pal::pendingCellInfoRequests() != 0 || pal::pendingSignalStrengthRequests() != 0) {
        report.breach("radio requests or records left after shutdown");
    }
}

// --- Steps -----------------------------------------------------------------------------------------

void ApplicationLife::advanceTime(ByteScript& script) {
    // The duration byte is read before settling, so the script's reads do not depend on network
    // timing.
    const KDust step = kTimeSteps[script.pick(sizeof(kTimeSteps) / sizeof(kTimeSteps[0]))];
    // Time stands still while requests are on the wire, so every answer
    // arrives at the same virtual instant in every run.
    settle();
    pal::advanceTime(step);
}

// The platform alternates pause and resume; a second pause in a row is a
// programming error of the platform, asserted by the library.
void ApplicationLife::pauseApp(ByteScript&) {
    // appPaused follows the pause hook, so this posts a pause only after a resume.
    if (!appPaused) {
        pal::postAppPaused();
    }
}

void ApplicationLife::resumeApp(ByteScript&) {
    if (appPaused) {
        pal::postAppResumed();
    }
}

// View pause and resume are posted without a guard, in any order.
void ApplicationLife::pauseView(ByteScript&) {
    pal::postViewPaused();
}

void ApplicationLife::resumeView(ByteScript&) {
    pal::postViewResumed();
}

// The slot byte is read even when nothing is shown, which keeps later reads aligned. The view's
// callback leads to hideNow, so a view can hide itself from its own callbacks.
void ApplicationLife::showView(ByteScript& script) {
    std::unique_ptr<ChaosView>& slot = views[script.pick(2)];
    ChaosApp* app = ChaosApp::running();
    if (slot || app == nullptr) {
        return;
    }
    slot.reset(new ChaosView([this](ChaosView& view, bool deleteNow) { hideNow(view, deleteNow); }));
    app->showView(slot.get());
}

// The delete-now byte is read only when the slot holds a view.
void ApplicationLife::hideView(ByteScript& script) {
    std::unique_ptr<ChaosView>& slot = views[script.pick(2)];
    if (slot) {
        hideNow(*slot, script.chance(2));
    }
}

// A view found in neither slot has already been hidden, so a second hide from a callback does
// nothing. A deferred view moves into hiddenThisStep, which leaves the slot empty and frees the
// view at the end of playStep.
void ApplicationLife::hideNow(ChaosView& view, bool deleteNow) {
    for (std::unique_ptr<ChaosView>& slot : views) {
        if (slot.get() == &view) {
            ChaosApp::running()->hideView(&view);
            if (deleteNow) {
                slot.reset();
            } else {
                hiddenThisStep.push_back(std::move(slot));
            }
            return;
        }
    }
}

// All three values are read before the slot is checked, so the script's reads do not depend on
// state.
void ApplicationLife::armView(ByteScript& script) {
    std::unique_ptr<ChaosView>& slot = views[script.pick(2)];
    const ChaosView::Reentry reentry = static_cast<ChaosView::Reentry>(script.pick(ChaosView::ReentryCount));
    const bool deleteToo = script.chance(2);
    if (slot) {
        slot->arm(reentry, deleteToo);
    }
}

// what == 0 changes the context size even without a view; index 2 wraps to (2 + 1) % 3 = 0. The
// other cases need a shown view.
void ApplicationLife::touchView(ByteScript& script) {
    ChaosView* view = views[script.pick(2)].get();
    const int what = script.pick(4);
    if (what == 0) {
        contextSizeIndex = (contextSizeIndex + 1) % 3;
        pal::setContextSize(kContextSizes[contextSizeIndex][0], kContextSizes[contextSizeIndex][1]);
    }
    if (view == nullptr) {
        return;
    }
    switch (what) {
        case 1:
            // Pointer coordinates fall in 10..109 and 20..119.
            pal::postPointerMove(view, 10 + script.pick(100), 20 + script.pick(100));
            pal::postPointerSelect(view, script.chance(2));
            break;
        case 2:
            view->getRedrawManager()->scheduleUpdate();
            break;
        case 3:
            view->getRedrawManager()->scheduleRedraw();
            break;
        default:
            break;
    }
}

void ApplicationLife::changeReachability(ByteScript& script) {
    // The script chooses the raw value 0, 1 or 2; finishHeldTasks restores 1.
    reachability = script.pick(3);
    pal::setReachability(reachability);
}

void ApplicationLife::toggleOfflineMode(ByteScript&) {
    Network::NetworkManager* manager = Network::NetworkManager::getInstance();
    manager->changeOfflineModeStatus(manager->getOfflineModeStatus() == Network::NetworkManager::OfflineModeOn
                                         ? Network::NetworkManager::OfflineModeOff
                                         : Network::NetworkManager::OfflineModeOn);
}

// TaskPool reads its own arguments from the script.
void ApplicationLife::submitTask(ByteScript& script) {
    taskPool.submit(script);
}

void ApplicationLife::cancelTask(ByteScript& script) {
    taskPool.cancel(script);
}

void ApplicationLife::releaseTask(ByteScript& script) {
    taskPool.release(script);
}

void ApplicationLife::makeTaskReady(ByteScript& script) {
    taskPool.makeReady(script);
}

void ApplicationLife::submitPositioning(ByteScript& script) {
    // Slot and re-entry are both read from the script before the request is submitted.
    PositioningSlot& slot = *positioning[script.pick(kPositioningSlots)];
    const PositioningSlot::Reentry reentry =
        static_cast<PositioningSlot::Reentry>(script.pick(PositioningSlot::ReentryCount));
    slot.submit(reentry);
}

void ApplicationLife::cancelPositioning(ByteScript& script) {
    positioning[script.pick(kPositioningSlots)]->cancel();
}

void ApplicationLife::dropPositioning(ByteScript& script) {
    positioning[script.pick(kPositioningSlots)]->drop();
}

void ApplicationLife::startLocation(ByteScript& script) {
    // The action is replaced even when already watching, so a running watcher takes on the new
    // behaviour; the arm byte is always read.
    watcherAction = script.pick(ActionCount);
    const bool arm = script.chance(3);
    if (watching) {
        return;
    }
    Location::LocationManager::getInstance()->addLocationListener(&watcher);
    watching = true;
    if (arm) {
        watcher.arm();
    }
}

void ApplicationLife::stopLocation(ByteScript&) {
    if (watching) {
        Location::LocationManager::getInstance()->removeLocationListener(&watcher);
        watching = false;
    }
}

// The default case covers RemoveWatcherOnPosition: the watcher removes itself from inside its own
// callback.
void ApplicationLife::onLocationHeard() {
    switch (watcherAction) {
        case StopCollectorOnPosition:
            if (collector) {
                collector->stop();
            }
            break;
        case DestroyCollectorOnPosition:
            collector.reset();
            break;
        default:
            Location::LocationManager::getInstance()->removeLocationListener(&watcher);
            watching = false;
            break;
    }
}

void ApplicationLife::satelliteFix(ByteScript& script) {
    KDLocationFixZVR fix;
    // Latitude runs from 48.00 to 48.99 (a pick of 37 gives 48.37) and longitude likewise from
    // 11.00. Speed is 0..39, bearing 0..350 in tens and accuracy 3..62.
    fix.latitude = 48.0f + script.pick(100) / 100.0f;
    fix.longitude = 11.0f + script.pick(100) / 100.0f;
    fix.speed = static_cast<KDfloat32>(script.pick(40));
    fix.bearing = static_cast<KDfloat32>(script.pick(36) * 10);
    fix.accuracy = static_cast<KDfloat32>(3 + script.pick(60));
    fix.altitude = 520.0f;
    fix.precision = Location::PrecisionSatellite;
    pal::injectLocationFix(fix);
}

void ApplicationLife::satelliteStatus(ByteScript& script) {
    // The status value comes raw from the script, 0 to 2.
    pal::injectLocationStatus(script.pick(3));
}

// Both timeouts are read every time but apply only to a new collector; a pick of 0 and 0 gives
// scan 1 and send 2. The pause hook fires only on changes, so a collector started while the
// application is paused is told at once.
void ApplicationLife::createCollector(ByteScript& script) {
    const int scanSeconds = 1 + script.pick(5);
    const int sendSeconds = 2 + script.pick(10);
    if (!collector) {
        collector.reset(new Statistics::NetworkCollector());
        collector->setUuid("chaos-client");
        collector->setModel("Chaos");
        collector->setBaseUrl(server.host(answer).c_str());
        collector->setScanTimeout(scanSeconds);
        collector->setSendTimeout(sendSeconds);
    }
    collector->start();
    if (appPaused) {
        collector->onPaused();
    }
}

void ApplicationLife::stopCollector(ByteScript&) {
    if (collector) {
        collector->stop();
    }
}

void ApplicationLife::destroyCollector(ByteScript&) {
    collector.reset();
}

// Called through the hook set in startApplication, on every pause and resume.
void ApplicationLife::onAppPauseChanged(bool paused) {
    appPaused = paused;
    if (!collector) {
        return;
    }
    if (paused) {
        collector->onPaused();
    } else {
        collector->onResumed();
    }
}

void ApplicationLife::switchServerAnswer(ByteScript& script) {
    // Any of the server's answer modes, chosen by one byte.
    setAnswer(static_cast<ChaosServer::Answer>(script.pick(ChaosServer::AnswerCount)));
}

// One host for all startup hosts, the task pool and the collector, so every client meets the same
// answer mode. A collector made later takes the host from answer.
void ApplicationLife::setAnswer(ChaosServer::Answer value) {
    answer = value;
    const std::string host = server.host(answer);
    Startup::StartupData* startup = Startup::StartupData::getInstance();
    startup->setHost(Startup::StartupData::HOST_DEFAULT, host);
    startup->setHost(Startup::StartupData::HOST_STARTUP, host);
    startup->setHost(Startup::StartupData::HOST_CELLID, host);
    taskPool.setHost(host);
    if (collector) {
        collector->setBaseUrl(host.c_str());
    }
}

void ApplicationLife::waitForAnswers(ByteScript&) {
    settle();
}

// The stranger lives on the stack and is never shown. The expectation is set before hideView;
// onAssertion clears it when the expected text arrives. If it is still set afterwards, the library
// did not assert, and it is cleared so a later assertion is not swallowed.
void ApplicationLife::hideViewNotShown(ByteScript&) {
    ChaosView stranger([](ChaosView&, bool) {});
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        expectedAssertion = kHideNotShownAssertion;
    }
    ChaosApp::running()->hideView(&stranger);
    std::lock_guard<std::mutex> lock(recordsMutex);
    if (!expectedAssertion.empty()) {
        report.breach("hiding a view that is not shown did not assert");
        expectedAssertion.clear();
    }
}

// The first call makes the controller, which fetches at once and on every
// resume; later calls start a new cycle over a running one.
void ApplicationLife::fetchStartup(ByteScript&) {
    // getExistingInstance tells the first call apart from later ones.
    if (Startup::StartupController::getExistingInstance() == nullptr) {
        Startup::StartupController::getInstance();
    } else {
        Startup::StartupController::getInstance()->fetchStartup();
    }
}
