// The baseband manager's client library, and the in-process baseband service behind it that
// tests and the simulated modem drive.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/command_result.h"
#include "platform/services/dispatch.h"
#include "platform/services/ipc.h"

namespace bexa {

// Command names.
inline constexpr std::string_view kCommandAddConfiguration = "kCommandAddConfiguration";
inline constexpr std::string_view kCommandClearConfiguration = "kCommandClearConfiguration";
inline constexpr std::string_view kCommandQueryMetric = "kCommandQueryMetric";
// Event names.
inline constexpr std::string_view kEventTrigger = "kEventTrigger";
inline constexpr std::string_view kEventMetric = "kEventMetric";
// Request keys; metric events use kKeyMetricID, kKeyPayload and kKeyProfileID too.
inline constexpr std::string_view kKeyAppID = "kKeyAppID";
inline constexpr std::string_view kKeyPayload = "kKeyPayload";
inline constexpr std::string_view kKeyPayloadType = "kKeyPayloadType";
inline constexpr std::string_view kKeyTriggerRef = "kKeyTriggerRef";
inline constexpr std::string_view kKeyTriggerType = "kKeyTriggerType";
inline constexpr std::string_view kKeyTriggerID = "kKeyTriggerID";
inline constexpr std::string_view kKeyProfileID = "kKeyProfileID";
inline constexpr std::string_view kKeyMetricID = "kKeyMetricID";

namespace client {

// One client's connection to the baseband service.
struct Manager;

// Called on the client's queue with the event's payload and a group that covers the delivery.
using EventHandler =
    std::function<void(const platform::IpcValue& payload, platform::DispatchGroup& group)>;

// Connects `clientName`; its event handlers will run on `queue`. No queue gives no manager.
std::shared_ptr<Manager> CreateManager(std::string_view clientName,
                                       std::shared_ptr<platform::DispatchQueue> queue);

// Sends `command` with `request` and answers the service's result; `reply` is left as it is.
// Without a manager nothing is sent and the result is code -1.
CommandResult PerformCommand(const std::shared_ptr<Manager>& manager, std::string_view command,
                             const platform::IpcValue& request, platform::IpcValue& reply);

// Sets the handler of `event`, replacing any earlier one, so each event is delivered once.
// An empty handler removes the registration.
void RegisterEventHandler(const std::shared_ptr<Manager>& manager, std::string_view event,
                          EventHandler handler);

// Events reach the handlers only between EventsOn and EventsOff; a new manager starts off.
void EventsOff(const std::shared_ptr<Manager>& manager);
void EventsOn(const std::shared_ptr<Manager>& manager);

}  // namespace client

// The service side, for tests and the simulated modem.
namespace service {

// One library call as the service saw it, in the order of arrival.
struct Call {
  enum class Kind { CreateManager, Command, RegisterEventHandler, EventsOff, EventsOn };
  Kind kind;
  std::string client;          // the manager's client name
  std::string name;            // the command or event name, else empty
  platform::IpcValue request;  // a command's request, else null
};

std::vector<Call> calls();
std::vector<Call> commands();  // the calls of kind Command

// The answer to every later command (at first code 0, "Success").
void setResult(CommandResult result);

// Told about each command once the service has recorded it, on the caller's thread and outside
// the service's lock (so it may send events). Answering a result decides the command's result;
// none leaves it to the others and then to setResult.
using CommandObserver = std::function<std::optional<CommandResult>(const Call& command)>;
using ObserverID = std::uint64_t;

// Observers are asked in the order they were added; the first result answered counts. They stay
// through reset, as a modem stays attached through a restart of the service.
ObserverID addCommandObserver(CommandObserver observer);
// Later commands no longer reach the observer; one already under way on another thread may.
void removeCommandObserver(ObserverID id);

// Hands `payload` to the handler for `event` of every client whose events are on, on that
// client's queue. Answers how many deliveries were queued.
std::size_t sendEvent(std::string_view event, const platform::IpcValue& payload);

// True when every queued delivery's handler has returned within `timeout`.
bool waitForDeliveries(std::chrono::milliseconds timeout);

// Forgets the calls and the result and disconnects every client's handlers (events off), as a
// restart of the service would; managers stay usable.
void reset();

}  // namespace service

}  // namespace bexa
