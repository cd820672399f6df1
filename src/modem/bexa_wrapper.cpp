#include "modem/bexa_wrapper.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/services/log.h"

namespace {

constexpr std::string_view kClientName = "vemo";
constexpr std::string_view kAppIDText = "vemo";
constexpr std::int64_t kNumericAppID = 2;  // the service's number for this program
constexpr std::int64_t kPayloadType = 0;
constexpr const char* kQueueLabel = "com.quenda.Vemo.serialQ.queue";

constexpr const char* kAddConfigName = "-[BexaWrapper addMerixConfigForAppId:andProtofFilePath:]";
constexpr const char* kRemoveConfigName = "-[BexaWrapper removeMerixConfigForAppid:]";
constexpr const char* kQueryName =
    "-[BexaWrapper querySpecificMetric:triggerRef:triggerType:triggerID:profileID:metricID:]";
constexpr const char* kListenName = "-[BexaWrapper listen]";
constexpr const char* kHandlerName = "-[BexaWrapper listen]_block_invoke";
// Room for the log line of most events at once; longer ones grow the string.
constexpr std::size_t kTypicalEventLine = 1024;

// A request that starts with the numeric app ID, which every command carries first.
platform::IpcDictionary appRequest() {
  platform::IpcDictionary request;
  request.set(bexa::kKeyAppID, platform::IpcValue::int64(kNumericAppID));
  return request;
}

// The whole file, or none when it cannot be read.
std::optional<platform::Bytes> readFile(std::string_view path) {
  const std::string name(path);
  if (name.find('\0') != std::string::npos) return std::nullopt;  // names no file
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(name.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::string contents;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
    contents.append(chunk, n);
  }
  // A directory opens but does not read.
  if (std::ferror(file.get())) return std::nullopt;
  return platform::Bytes(contents);
}

}  // namespace

std::shared_ptr<BexaWrapper> BexaWrapper::sharedInstance() {
  // Never destroyed. A plain check-then-create: only the main thread calls it.
  static auto* instance = new std::shared_ptr<BexaWrapper>();
  if (!*instance) *instance = init();
  return *instance;
}

std::shared_ptr<BexaWrapper> BexaWrapper::init() { return std::make_shared<BexaWrapper>(Token{}); }

BexaWrapper::BexaWrapper(Token) {
  bexaManager_ = bexa::client::CreateManager(kClientName, queue());
}

std::shared_ptr<platform::DispatchQueue> BexaWrapper::queue() {
  // One queue for the process; every wrapper runs its handlers on it.
  static const auto* processQueue =
      new std::shared_ptr<platform::DispatchQueue>(platform::makeSerialQueue(kQueueLabel));
  if (!queue_) queue_ = *processQueue;
  return queue_;
}

std::shared_ptr<BexaWrapperDelegate> BexaWrapper::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void BexaWrapper::setDelegate(std::weak_ptr<BexaWrapperDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

bool BexaWrapper::hasDelegate() const {
  // Asks without taking a strong reference, so the queue never ends up destroying the delegate.
  std::lock_guard lock(delegateMutex_);
  return !delegate_.expired();
}

bool BexaWrapper::addMerixConfigForAppId(std::string_view appID, std::string_view protofFilePath) {
  if (appID != kAppIDText) return false;
  // The bytes pass through unread; a file that cannot be read is not pushed at all.
  std::optional<platform::Bytes> contents = readFile(protofFilePath);
  if (!contents) return false;
  platform::IpcDictionary request = appRequest();
  request.set(bexa::kKeyPayload, platform::IpcValue::data(std::move(*contents)));
  request.set(bexa::kKeyPayloadType, platform::IpcValue::int64(kPayloadType));
  return perform(kAddConfigName, bexa::kCommandAddConfiguration, std::move(request));
}

bool BexaWrapper::removeMerixConfigForAppid(std::string_view appID) {
  if (appID != kAppIDText) return false;
  return perform(kRemoveConfigName, bexa::kCommandClearConfiguration, appRequest());
}

bool BexaWrapper::querySpecificMetric(std::string_view appID, std::int32_t triggerRef,
                                      std::int32_t triggerType, std::int32_t triggerID,
                                      std::int32_t profileID, std::int32_t metricID) {
  if (appID != kAppIDText) return false;
  platform::IpcDictionary request = appRequest();
  request.set(bexa::kKeyPayloadType, platform::IpcValue::int64(kPayloadType));
  // Widening a signed 32-bit value keeps its sign.
  request.set(bexa::kKeyTriggerRef, platform::IpcValue::int64(triggerRef));
  request.set(bexa::kKeyTriggerType, platform::IpcValue::int64(triggerType));
  request.set(bexa::kKeyTriggerID, platform::IpcValue::int64(triggerID));
  request.set(bexa::kKeyProfileID, platform::IpcValue::int64(profileID));
  request.set(bexa::kKeyMetricID, platform::IpcValue::int64(metricID));
  return perform(kQueryName, bexa::kCommandQueryMetric, std::move(request));
}

bool BexaWrapper::perform(const char* methodName, std::string_view command,
                          platform::IpcDictionary request) {
  platform::IpcValue reply;  // null; nothing reads it
  const CommandResult result = bexa::client::PerformCommand(
      bexaManager_, command, platform::IpcValue(std::move(request)), reply);
  platform::logf("%s: error=%d msg=%s", methodName, result.code, result.message.c_str());
  return result.succeeded();
}

void BexaWrapper::listen() {
  // The handlers keep the wrapper alive for as long as the library keeps them.
  const std::shared_ptr<BexaWrapper> self = shared_from_this();
  bexa::client::RegisterEventHandler(
      bexaManager_, bexa::kEventTrigger,
      [self](const platform::IpcValue& payload, platform::DispatchGroup& /*group*/) {
        self->onEvent(payload, "EventTrigger", &BexaWrapperDelegate::eventsDidUpdate);
      });
  bexa::client::RegisterEventHandler(
      bexaManager_, bexa::kEventMetric,
      [self](const platform::IpcValue& payload, platform::DispatchGroup& /*group*/) {
        self->onEvent(payload, "MetricsTrigger", &BexaWrapperDelegate::metricsDidUpdate);
      });
  bexa::client::EventsOff(bexaManager_);
  bexa::client::EventsOn(bexaManager_);
  platform::logf("%s: listening for events", kListenName);
}

void BexaWrapper::onEvent(const platform::IpcValue& payload, const char* eventLabel,
                          Delivery deliver) {
  // A payload that is not a dictionary is logged and handed on as none.
  std::shared_ptr<const platform::Dictionary> dict;
  if (std::optional<platform::Dictionary> converted = platform::toPlatformDictionary(payload)) {
    dict = std::make_shared<const platform::Dictionary>(std::move(*converted));
  }
  if (platform::logIsKept()) {
    // "%s: %s dict=%@", without a second pass over the dictionary's text.
    std::string line;
    line.reserve(kTypicalEventLine);
    line += kHandlerName;
    line += ": ";
    line += eventLabel;
    line += " dict=";
    if (dict) {
      dict->appendTextForm(line);
    } else {
      line += "(null)";
    }
    platform::log(line);
  }
  if (!hasDelegate()) return;
  // The delegate is read again on the main queue: it may be gone by then. The dictionary is
  // released there once the task has run.
  platform::mainQueue()->async([self = shared_from_this(), dict = std::move(dict), deliver] {
    if (const std::shared_ptr<BexaWrapperDelegate> d = self->delegate()) ((*d).*deliver)(dict);
  });
}
