// SPDX-License-Identifier: Apache-2.0
// Simulated one-shot radio queries (Wi-Fi scan, cell information, signal
// strength): each request is answered as its script says, after a delay, never,
// or refused with handle 0. Answers 107 and 111 carry records that the receiver
// hands back through the release function in the event.
#include <KD/kdext.h>
#include <pal/Simulation.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime.h"
#include "SimInternal.h"

namespace {

using pal::Answer;
using pal::detail::ActionId;

// Each kind has its own script and its own answer event type; requests of different kinds share
// one handle counter.
enum class Kind { WifiScan, CellInfo, SignalStrength };

KDint32 eventType(Kind kind) {
    switch (kind) {
        case Kind::WifiScan:
            return KD_EVENT_WIFI_SCAN_ZVR;
        case Kind::CellInfo:
            return KD_EVENT_TELEPHONY_NETWORK_INFO_ZVR;
        case Kind::SignalStrength:
            // Breaks out to the final return, which also covers any value outside the enum.
            break;
    }
    return KD_EVENT_TELEPHONY_SIGNAL_STRENGTH_ZVR;
}

// What the next request of each kind gets; also the data a started request
// answers with, captured at its start.
struct Script {
    // By default, startRequest answers a request synchronously, so the answer is already queued
    // before its handle is returned.
    Answer answer = Answer::after(0);
    std::vector<pal::WifiNetwork> networks;
    pal::CellInfo cell;
    bool success = false;
    int strength = 0;
};

// Holds a copy of the script taken at start, so re-scripting later never changes the answer of a
// request already in flight.
struct Request {
    Kind kind;
    KDThread* thread;
    void* userptr;
    Script script;
    // 0 means no scheduled action: the request answers at once, never answers, or its action has
    // already fired.
    ActionId action = 0;
    // The answer event has been posted; it may still sit in the queue.
    bool answered = false;
};

// Owns the strings that the entries point into, and the entries that result points into, so the
// whole answer lives as one allocation.
struct WifiRecord {
    KDWifiScanResultZVR result{};
    std::vector<std::string> texts;
    std::vector<KDWifiScanEntryZVR> entries;
};

struct CellRecord {
    KDTelephonyNetworkInfoZVR info{};
};

// A record handed out with an answer: its owner and the request it answers.
struct Outstanding {
    // Keeps the whole WifiRecord or CellRecord alive, with its own deleter, while the map key is
    // the address of the inner struct the receiver sees.
    std::shared_ptr<void> owner;
    KDint handle;
};

struct RequestState {
    std::unordered_map<Kind, Script> scripts{
        {Kind::WifiScan, Script()}, {Kind::CellInfo, Script()}, {Kind::SignalStrength, Script()}};
    std::unordered_map<KDint, Request> requests;
    // Keyed by the exact pointer put in the event, which is what the receiver hands back on
    // release.
    std::unordered_map<const void*, Outstanding> records;
};

// Each answer carries its request's handle in this data word (after the
// record and release words), so that a cancel discards exactly its own answer.
const int kHandleWord = 2;

std::mutex gMutex;
RequestState gState;
// Records handed out before a reset: no longer counted, still freed when their
// receiver releases them, since their events may still be queued.
std::unordered_map<const void*, Outstanding> gForgottenRecords;
// Never restarts, so a stale handle cannot cancel a newer request.
KDint gNextHandle = 1;

// Truncates to size - 1 and always terminates. For example, with size 4, "12345" becomes "123".
void copyText(KDchar* buffer, std::size_t size, const std::string& text) {
    const std::size_t length = std::min(text.size(), size - 1);
    text.copy(buffer, length);
    buffer[length] = '\0';
}

// Dropping the map entry drops the owner and frees the record. Releasing an answered request's
// record also ends that request, because release is its last step; if the request was already
// cancelled, only the record goes.
void releaseRecordLocked(const void* record) {
    auto it = gState.records.find(record);
    if (it != gState.records.end()) {
        auto request = gState.requests.find(it->second.handle);
        if (request != gState.requests.end() && request->second.answered) {
            gState.requests.erase(request);
        }
        gState.records.erase(it);
        return;
    }
    // Records kept from before a reset are freed here too; anything else is logged and ignored.
    if (gForgottenRecords.erase(record) == 0) {
        pal::detail::writeLogLine("pal: release of an unknown or already released record ignored");
    }
}

// The release function that travels in the event; a null event is ignored.
void releaseRecord(const KDEvent* event) {
    if (event == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    releaseRecordLocked(event->data.recordzvr.record);
}

void attachWifiRecord(KDEvent* event, KDint handle, const std::vector<pal::WifiNetwork>& networks) {
    auto record = std::make_shared<WifiRecord>();
    // Reserving first means no string moves while texts fills, and every text is in place before
    // any c_str() is taken below.
    record->texts.reserve(networks.size() * 2);
    for (const pal::WifiNetwork& network : networks) {
        record->texts.push_back(network.bssid);
        record->texts.push_back(network.ssid);
    }
    for (std::size_t i = 0; i < networks.size(); ++i) {
        record->entries.push_back(
            {record->texts[2 * i].c_str(), record->texts[2 * i + 1].c_str(), networks[i].signalStrength});
    }
    record->result.entries = record->entries.data();
    record->result.count = static_cast<KDint32>(record->entries.size());
    event->data.recordzvr.record = &record->result;
    event->data.recordzvr.release = releaseRecord;
    // Registering the record under the lock makes it count in unreleasedRecords from the moment
    // the event exists.
    gState.records[&record->result] = {record, handle};
}

void attachCellRecord(KDEvent* event, KDint handle, const pal::CellInfo& cell) {
    auto record = std::make_shared<CellRecord>();
    KDTelephonyNetworkInfoZVR& info = record->info;
    info.isKnown = cell.known ? 1 : 0;
    info.cellId = cell.cellId;
    info.locationAreaCode = cell.locationAreaCode;
    copyText(info.operatorCode, sizeof(info.operatorCode), cell.operatorCode);
    copyText(info.countryCode, sizeof(info.countryCode), cell.countryCode);
    event->data.recordzvr.record = &record->info;
    event->data.recordzvr.release = releaseRecord;
    gState.records[&record->info] = {record, handle};
}

// Must run under gMutex because the attach helpers write gState.records. Signal strength puts
// success in word 0 and strength in word 1; the record kinds use the record and release words, and
// every kind puts the handle in word 2.
KDEvent* createAnswerLocked(KDint handle, const Request& request) {
    KDEvent* event = kdCreateEvent();
    event->type = eventType(request.kind);
    event->timestamp = kdGetTimeUST();
    event->userptr = request.userptr;
    event->data.words[kHandleWord] = handle;
    switch (request.kind) {
        case Kind::WifiScan:
            attachWifiRecord(event, handle, request.script.networks);
            break;
        case Kind::CellInfo:
            attachCellRecord(event, handle, request.script.cell);
            break;
        case Kind::SignalStrength:
            event->data.words[0] = request.script.success ? 1 : 0;
            event->data.words[1] = request.script.strength;
            break;
    }
    return event;
}

// Matches answers by type, user pointer and handle word. It gathers their record pointers during
// discardEvents and releases them under gMutex only afterwards.
void discardAnswer(KDint handle, const Request& request) {
    const KDint32 type = eventType(request.kind);
    std::vector<const void*> records;
    pal::detail::discardEvents(request.thread, [&](const KDEvent& event) {
        if (event.type != type || event.userptr != request.userptr ||
            event.data.words[kHandleWord] != handle) {
            return false;
        }
        if (request.kind != Kind::SignalStrength) {
            records.push_back(event.data.recordzvr.record);
        }
        return true;
    });
    std::lock_guard<std::mutex> lock(gMutex);
    for (const void* record : records) {
        releaseRecordLocked(record);
    }
}

// Posts the answer of a request still waiting for it (on the requesting thread).
void answer(KDint handle) {
    // Marking the request answered under the lock makes any later call for the same handle return
    // without posting twice.
    KDEvent* event = nullptr;
    Request request{};
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gState.requests.find(handle);
        if (it == gState.requests.end() || it->second.answered) {
            return;
        }
        it->second.answered = true;
        it->second.action = 0;
        request = it->second;
        // The event is built under the lock but posted after the lock is dropped.
        event = createAnswerLocked(handle, request);
    }
    pal::detail::post(request.thread, event);
    // A cancel from another thread may have swept the queue before the answer
    // landed in it; sweep again so that a cancelled request stays silent.
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        cancelled = gState.requests.count(handle) == 0;
    }
    if (cancelled) {
        discardAnswer(handle, request);
    }
}

// Returns 0 when the caller has no KD thread or the script says Refuse. A Never request stays
// pending until it is cancelled or reset.
KDint startRequest(Kind kind, void* userptr) {
    KDint handle = 0;
    Answer answerScript;
    KDThread* thread = kdThreadSelf();
    if (thread == nullptr) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        const Script& script = gState.scripts[kind];
        if (script.answer.kind == Answer::Refuse) {
            return 0;
        }
        handle = gNextHandle++;
        gState.requests.emplace(handle, Request{kind, thread, userptr, script});
        answerScript = script.answer;
    }
    if (answerScript.kind == Answer::Never) {
        return handle;
    }
    if (answerScript.delay == 0) {
        answer(handle);
        return handle;
    }
    // The delayed answer runs on the requesting thread. A cancel that lands before the action id
    // is stored sees action 0, so the action is cancelled here instead.
    const ActionId action =
        pal::detail::scheduleAction(thread, answerScript.delay, [handle] { answer(handle); });
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gState.requests.find(handle);
        cancelled = it == gState.requests.end();
        if (!cancelled) {
            it->second.action = action;
        }
    }
    if (cancelled) {
        pal::detail::cancelAction(action);
    }
    return handle;
}

// Ignores unknown handles and handles of another kind, so a Wi-Fi handle can never cancel a cell
// request. The request is erased before its action and queued answer are dealt with.
void cancelRequest(Kind kind, KDint handle) {
    Request request{};
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gState.requests.find(handle);
        if (it == gState.requests.end() || it->second.kind != kind) {
            return;
        }
        request = it->second;
        gState.requests.erase(it);
    }
    if (request.action != 0) {
        pal::detail::cancelAction(request.action);
    }
    if (request.answered) {
        discardAnswer(handle, request);
    }
}

// Counts only requests still waiting for an answer; answered requests whose record is unreleased
// are not counted.
int pendingRequests(Kind kind) {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(std::count_if(
        gState.requests.begin(), gState.requests.end(),
        [kind](const auto& entry) { return entry.second.kind == kind && !entry.second.answered; }));
}

// Affects only requests started later.
void setScript(Kind kind, const Script& script) {
    std::lock_guard<std::mutex> lock(gMutex);
    gState.scripts[kind] = script;
}

}  // namespace

extern "C" {

KDint kdStartWifiScanZVR(void* userptr) {
    return startRequest(Kind::WifiScan, userptr);
}

void kdCancelWifiScanZVR(KDint handle) {
    cancelRequest(Kind::WifiScan, handle);
}

KDint kdRequestTelephonyNetworkInfoZVR(void* userptr) {
    return startRequest(Kind::CellInfo, userptr);
}

void kdCancelTelephonyNetworkInfoZVR(KDint handle) {
    cancelRequest(Kind::CellInfo, handle);
}

KDint kdRequestTelephonySignalStrengthInfoZVR(void* userptr) {
    return startRequest(Kind::SignalStrength, userptr);
}

void kdCancelTelephonySignalStrengthInfoRequestZVR(KDint handle) {
    cancelRequest(Kind::SignalStrength, handle);
}

}  // extern "C"

namespace pal {

void scriptWifiScan(Answer answer, std::vector<WifiNetwork> networks) {
    // Each script call replaces the whole script, so fields it doesn't set go back to their
    // defaults.
    Script script;
    script.answer = answer;
    script.networks = std::move(networks);
    setScript(Kind::WifiScan, script);
}

void scriptCellInfo(Answer answer, CellInfo info) {
    Script script;
    script.answer = answer;
    script.cell = std::move(info);
    setScript(Kind::CellInfo, script);
}

void scriptSignalStrength(Answer answer, bool success, int strength) {
    Script script;
    script.answer = answer;
    script.success = success;
    script.strength = strength;
    setScript(Kind::SignalStrength, script);
}

int pendingWifiScans() {
    return pendingRequests(Kind::WifiScan);
}
int pendingCellInfoRequests() {
    return pendingRequests(Kind::CellInfo);
}
int pendingSignalStrengthRequests() {
    return pendingRequests(Kind::SignalStrength);
}

// Counts records handed out since the last reset; records kept from earlier are not counted.
int unreleasedRecords() {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gState.records.size());
}

namespace detail {

// Action ids are collected under the lock and cancelled after it is dropped. Outstanding records
// move to gForgottenRecords, so their answers still queued can still be released and freed.
void resetRequests() {
    std::vector<ActionId> actions;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (const auto& entry : gState.requests) {
            if (entry.second.action != 0) {
                actions.push_back(entry.second.action);
            }
        }
        gForgottenRecords.insert(gState.records.begin(), gState.records.end());
        gState = RequestState();
    }
    for (ActionId action : actions) {
        cancelAction(action);
    }
}

}  // namespace detail
}  // namespace pal
