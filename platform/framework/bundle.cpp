#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <mutex>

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

// The folder of the running executable, with its slash; none when it cannot be read.
std::optional<std::string> executableDirectory() {
  std::array<char, PATH_MAX> exe{};
  const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length <= 0) return std::nullopt;
  std::string directory(exe.data(), static_cast<std::size_t>(length));
  directory.erase(directory.rfind('/') + 1);
  return directory;
}

// The first of `folders` that exists, relative ones from the executable's folder; the first when
// none does. Never the current directory.
std::string findResourcePath(const std::vector<std::string>& folders) {
  const std::optional<std::string> directory = executableDirectory();
  std::vector<std::string> candidates;
  for (const std::string& folder : folders) {
    if (folder.starts_with('/')) {
      candidates.push_back(folder);
    } else if (directory) {
      candidates.push_back(*directory + folder);
    }
  }
  for (const std::string& candidate : candidates) {
    if (isDirectory(candidate)) return candidate;
  }
  if (candidates.empty()) return "/nonexistent/resources";  // every lookup then answers none
  return candidates.front();
}

struct MainBundle {
  std::mutex mutex;
  std::vector<std::string> folders{"resources"};
  Bundle bundle{std::string()};
  bool found = false;  // looked for when the folders are set, or on first use
};

MainBundle& mainBundleState() {
  static MainBundle state;
  return state;
}

// A name or type that would leave the resources folder, or that no file name can hold.
bool unsafeComponent(std::string_view part) {
  return part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos ||
         part.find("..") != std::string_view::npos;
}

}  // namespace

const Bundle& Bundle::mainBundle() {
  MainBundle& state = mainBundleState();
  std::lock_guard lock(state.mutex);
  if (!state.found) {
    state.bundle = Bundle(findResourcePath(state.folders));
    state.found = true;
  }
  return state.bundle;
}

void Bundle::setMainResourceFolders(std::vector<std::string> folders) {
  MainBundle& state = mainBundleState();
  std::lock_guard lock(state.mutex);
  state.bundle = Bundle(findResourcePath(folders));
  state.folders = std::move(folders);
  state.found = true;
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
