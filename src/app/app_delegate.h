// The application delegate: holds the window and answers the lifecycle hooks; nothing is torn
// down.
#pragma once

#include <memory>

#include "platform/framework/application.h"

class AppDelegate : public ui::Responder, public ui::ApplicationDelegate {
 public:
  // The options are ignored.
  bool application(ui::Application& application, const ui::LaunchOptions& launchOptions) override;
  void applicationWillResignActive(ui::Application& application) override;
  void applicationDidEnterBackground(ui::Application& application) override;
  void applicationWillEnterForeground(ui::Application& application) override;
  void applicationDidBecomeActive(ui::Application& application) override;
  void applicationWillTerminate(ui::Application& application) override;

  std::shared_ptr<ui::Window> window() const override { return window_; }
  void setWindow(std::shared_ptr<ui::Window> window) override { window_ = std::move(window); }

 private:
  std::shared_ptr<ui::Window> window_;
};
