/*
 * Accepts the launch by returning true and lets the later lifecycle changes pass without action,
 * so no state depends on them.
 */
#include "app/app_delegate.h"

bool AppDelegate::application(ui::Application&, const ui::LaunchOptions&) { return true; }
void AppDelegate::applicationWillResignActive(ui::Application&) {}
void AppDelegate::applicationDidEnterBackground(ui::Application&) {}
void AppDelegate::applicationWillEnterForeground(ui::Application&) {}
void AppDelegate::applicationDidBecomeActive(ui::Application&) {}
void AppDelegate::applicationWillTerminate(ui::Application&) {}
