#include "platform/services/bexa_client.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace bexa {

namespace client {
struct Manager {
  Manager(std::string name, std::shared_ptr<platform::DispatchQueue> q)
      : clientName(std::move(name)), queue(std::move(q)) {}

  const std::string clientName;
  const std::shared_ptr<platform::DispatchQueue> queue;
  std::mutex mutex;
  std::map<std::string, EventHandler, std::less<>> handlers;  // guarded by mutex
  bool eventsOn = false;                                      // guarded by mutex
};
}  // namespace client

namespace {

CommandResult initialResult() { return {0, "Success"}; }

struct Service {
  std::mutex mutex;
  std::vector<service::Call> calls;
  CommandResult result = initialResult();
  std::vector<std::weak_ptr<client::Manager>> managers;
  std::vector<std::pair<service::ObserverID, service::CommandObserver>> observers;
  service::ObserverID lastObserverID = 0;
  platform::DispatchGroup deliveries;
};

Service& theService() {
  // Never destroyed: queued deliveries may still finish while the process exits.
  static auto* s = new Service;
  return *s;
}

void record(service::Call::Kind kind, const client::Manager& manager, std::string_view name = {},
            platform::IpcValue request = {}) {
  Service& s = theService();
  std::lock_guard lock(s.mutex);
  s.calls.push_back({kind, manager.clientName, std::string(name), std::move(request)});
}

void setEvents(const std::shared_ptr<client::Manager>& manager, bool on) {
  if (!manager) return;
  record(on ? service::Call::Kind::EventsOn : service::Call::Kind::EventsOff, *manager);
  std::lock_guard lock(manager->mutex);
  manager->eventsOn = on;
}

// Taken out of the service's lock, so that releasing them never runs under it.
std::vector<std::shared_ptr<client::Manager>> liveManagers() {
  Service& s = theService();
  std::vector<std::shared_ptr<client::Manager>> live;
  std::lock_guard lock(s.mutex);
  std::erase_if(s.managers, [](const auto& m) { return m.expired(); });
  for (const auto& weak : s.managers) {
    if (auto manager = weak.lock()) live.push_back(std::move(manager));
  }
  return live;
}

}  // namespace

namespace client {

std::shared_ptr<Manager> CreateManager(std::string_view clientName,
                                       std::shared_ptr<platform::DispatchQueue> queue) {
  if (!queue) return nullptr;
  auto manager = std::make_shared<Manager>(std::string(clientName), std::move(queue));
  record(service::Call::Kind::CreateManager, *manager);
  Service& s = theService();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.managers, [](const auto& m) { return m.expired(); });
  s.managers.push_back(manager);
  return manager;
}

CommandResult PerformCommand(const std::shared_ptr<Manager>& manager, std::string_view command,
                             const platform::IpcValue& request, platform::IpcValue& /*reply*/) {
  if (!manager) return {-1, "No manager"};
  Service& s = theService();
  service::Call call{service::Call::Kind::Command, manager->clientName, std::string(command),
                     request};
  CommandResult result;
  decltype(s.observers) observers;
  {
    std::lock_guard lock(s.mutex);
    s.calls.push_back(call);
    result = s.result;
    observers = s.observers;
  }
  for (const auto& [id, observer] : observers) {
    if (std::optional<CommandResult> answer = observer(call)) return std::move(*answer);
  }
  return result;
}

void RegisterEventHandler(const std::shared_ptr<Manager>& manager, std::string_view event,
                          EventHandler handler) {
  if (!manager) return;
  record(service::Call::Kind::RegisterEventHandler, *manager, event);
  EventHandler previous;  // released after unlocking: it may own the client
  std::lock_guard lock(manager->mutex);
  auto it = manager->handlers.find(event);
  if (it == manager->handlers.end()) {
    if (handler) manager->handlers.emplace(std::string(event), std::move(handler));
  } else {
    previous = std::exchange(it->second, std::move(handler));
    if (!it->second) manager->handlers.erase(it);
  }
}

void EventsOff(const std::shared_ptr<Manager>& manager) { setEvents(manager, false); }
void EventsOn(const std::shared_ptr<Manager>& manager) { setEvents(manager, true); }

}  // namespace client

namespace service {

std::vector<Call> calls() {
  Service& s = theService();
  std::lock_guard lock(s.mutex);
  return s.calls;
}

std::vector<Call> commands() {
  std::vector<Call> out = calls();
  std::erase_if(out, [](const Call& c) { return c.kind != Call::Kind::Command; });
  return out;
}

void setResult(CommandResult result) {
  Service& s = theService();
  std::lock_guard lock(s.mutex);
  s.result = std::move(result);
}

ObserverID addCommandObserver(CommandObserver observer) {
  Service& s = theService();
  std::lock_guard lock(s.mutex);
  const ObserverID id = ++s.lastObserverID;
  if (observer) s.observers.emplace_back(id, std::move(observer));
  return id;
}

void removeCommandObserver(ObserverID id) {
  Service& s = theService();
  CommandObserver removed;  // released after unlocking: it may own the observer's object
  std::lock_guard lock(s.mutex);
  const auto it = std::find_if(s.observers.begin(), s.observers.end(),
                               [id](const auto& entry) { return entry.first == id; });
  if (it == s.observers.end()) return;
  removed = std::move(it->second);
  s.observers.erase(it);
}

std::size_t sendEvent(std::string_view event, const platform::IpcValue& payload) {
  Service& s = theService();
  std::size_t delivered = 0;
  for (const auto& manager : liveManagers()) {
    client::EventHandler handler;
    {
      std::lock_guard lock(manager->mutex);
      if (!manager->eventsOn) continue;
      auto it = manager->handlers.find(event);
      if (it == manager->handlers.end()) continue;
      handler = it->second;
    }
    s.deliveries.enter();
    manager->queue->async([handler = std::move(handler), payload, &s] {
      handler(payload, s.deliveries);
      s.deliveries.leave();
    });
    ++delivered;
  }
  return delivered;
}

bool waitForDeliveries(std::chrono::milliseconds timeout) {
  return theService().deliveries.wait(timeout);
}

void reset() {
  {
    Service& s = theService();
    std::lock_guard lock(s.mutex);
    s.calls.clear();
    s.result = initialResult();
  }
  for (const auto& manager : liveManagers()) {
    decltype(manager->handlers) dropped;  // released after unlocking: handlers may own clients
    std::lock_guard lock(manager->mutex);
    dropped.swap(manager->handlers);
    manager->eventsOn = false;
  }
}

}  // namespace service

}  // namespace bexa
