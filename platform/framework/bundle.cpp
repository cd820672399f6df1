#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "platform/framework/application.h"

namespace ui {

namespace {

bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The resources of the running executable: beside it in the build tree, or where `cmake --install`
// puts them relative to it. Never the current directory.
std::string findResourcePath() {
  std::array<char, PATH_MAX> exe{};
  const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length <= 0) return "/nonexistent/resources";  // every lookup then answers none
  std::string directory(exe.data(), static_cast<std::size_t>(length));
  directory.erase(directory.rfind('/') + 1);
  const std::string beside = directory + "resources";
  if (isDirectory(beside)) return beside;
  const std::string installed = directory + "../share/vemo/resources";
  if (isDirectory(installed)) return installed;
  return beside;
}

// A name or type that would leave the resources folder, or that no file name can hold.
bool unsafeComponent(std::string_view part) {
  return part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos ||
         part.find("..") != std::string_view::npos;
}

}  // namespace

const Bundle& Bundle::mainBundle() {
  static const Bundle bundle(findResourcePath());
  return bundle;
}

std::optional<std::string> Bundle::pathForResource(std::string_view name,
                                                   std::string_view type) const {
  if (name.empty() || unsafeComponent(name) || unsafeComponent(type)) return std::nullopt;
  std::string path = resourcePath_;
  path += '/';
  path += name;
  if (!type.empty()) {
    path += '.';
    path += type;
  }
  if (!isRegularFile(path)) return std::nullopt;
  return path;
}

}  // namespace ui
