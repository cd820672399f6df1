// The program's only bridge to the baseband manager: pushes and clears the metrics
// configuration, asks for one metric, and hands every event, as a dictionary, to its delegate on
// the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/services/bexa_client.h"
#include "platform/services/command_result.h"
#include "platform/services/dispatch.h"
#include "platform/services/ipc.h"
#include "platform/services/value.h"

// Receives the wrapper's events, always on the main thread. A dictionary may be absent (a
// payload that was not a dictionary).
class BexaWrapperDelegate {
 public:
  virtual ~BexaWrapperDelegate() = default;
  virtual void metricsDidUpdate(std::shared_ptr<const platform::Dictionary> dict) = 0;
  virtual void eventsDidUpdate(std::shared_ptr<const platform::Dictionary> dict) = 0;
};

class BexaWrapper : public std::enable_shared_from_this<BexaWrapper> {
  struct Token {
    explicit Token() = default;  // only the wrapper itself can make one
  };

 public:
  // The process-wide wrapper, created on first use. Main thread only: there is no lock.
  static std::shared_ptr<BexaWrapper> sharedInstance();
  // A new wrapper with its client manager. Always owned by a shared pointer, since its event
  // handlers keep it alive.
  static std::shared_ptr<BexaWrapper> init();
  explicit BexaWrapper(Token);

  // The serial queue the library runs the event handlers on, labelled
  // "com.quenda.Vemo.serialQ.queue"; created once per process.
  std::shared_ptr<platform::DispatchQueue> queue();

  // Held weakly; readable and writable from any thread.
  std::shared_ptr<BexaWrapperDelegate> delegate() const;
  void setDelegate(std::weak_ptr<BexaWrapperDelegate> delegate);

  // Each answers true exactly when the service's result code is 0. An app ID other than "vemo"
  // is refused at once, without a word.
  bool addMerixConfigForAppId(std::string_view appID, std::string_view protofFilePath);
  bool removeMerixConfigForAppid(std::string_view appID);
  bool querySpecificMetric(std::string_view appID, std::int32_t triggerRef,
                           std::int32_t triggerType, std::int32_t triggerID, std::int32_t profileID,
                           std::int32_t metricID);

  // Registers both event handlers (again) and switches events off and on.
  void listen();

 private:
  using Delivery = void (BexaWrapperDelegate::*)(std::shared_ptr<const platform::Dictionary>);

  bool hasDelegate() const;
  bool perform(const char* methodName, std::string_view command, platform::IpcDictionary request);
  void onEvent(const platform::IpcValue& payload, const char* logFormat, Delivery deliver);

  std::shared_ptr<bexa::client::Manager> bexaManager_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<BexaWrapperDelegate> delegate_;  // guarded by delegateMutex_
};
