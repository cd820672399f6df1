// What a baseband manager library command answers: a result code and the library's message.
#pragma once

#include <cstdint>
#include <string>

struct CommandResult {
  std::int32_t code = 0;  // 0 = success
  std::string message;

  bool succeeded() const noexcept { return code == 0; }
};
