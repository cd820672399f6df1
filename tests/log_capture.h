// Collects the platform log while alive, for tests that check what was logged.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/log.h"

class LogCapture {
 public:
  LogCapture() {
    previous_ = platform::setLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~LogCapture() { platform::setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines;

 private:
  platform::LogSink previous_;
};
