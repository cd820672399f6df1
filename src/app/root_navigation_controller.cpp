/*
 * Gives every initialiser the same fields, then uses them once the view has loaded to replace the
 * program's metric configuration and query the SIM files. The steps run in order, and a missing
 * resource or a refused configuration ends them early.
 */
#include "app/root_navigation_controller.h"

#include <utility>

#include "metrics/print_line.h"
#include "platform/framework/application.h"

void RootNavigationController::initFields() {
  myAppID_ = "vemo";
  metricFileName_ = "oxa_test_lte";
  metricFileType_ = "deviceconfig";
  myBexaWrapper_ = BexaWrapper::sharedInstance();
  myMetricValidator_ = MetricValidator::sharedInstance();
}

void RootNavigationController::initWithCoder(const ui::Coder& coder) {
  initFields();
  NavigationController::initWithCoder(coder);
}

void RootNavigationController::initWithRootViewController(
    std::shared_ptr<ui::ViewController> rootViewController) {
  initFields();
  NavigationController::initWithRootViewController(std::move(rootViewController));
}

void RootNavigationController::initWithNavigationBarClass(
    std::optional<std::string> navigationBarClass, std::optional<std::string> toolbarClass) {
  initFields();
  NavigationController::initWithNavigationBarClass(std::move(navigationBarClass),
                                                   std::move(toolbarClass));
}

void RootNavigationController::initWithNibName(std::optional<std::string> nibName,
                                               std::optional<std::string> bundlePath) {
  initFields();
  NavigationController::initWithNibName(std::move(nibName), std::move(bundlePath));
}

void RootNavigationController::viewDidLoad() { registerForMetrics(); }

void RootNavigationController::registerForMetrics() {
  // The base method is called here and not in viewDidLoad, so each direct call of
  // registerForMetrics runs it again.
  NavigationController::viewDidLoad();
  // Comes before the resource lookup, so if the file is missing the old configuration is already
  // gone and none replaces it.
  if (myBexaWrapper_) myBexaWrapper_->removeMerixConfigForAppid(myAppID_);

  const std::optional<std::string> path =
      ui::Bundle::mainBundle().pathForResource(metricFileName_, metricFileType_);
  if (!path) {
    metrics::printLine("Metric Log File path doesnt exist");
    return;
  }
  metrics::printLine("pushing metric file");
  // Without an accepted configuration there is neither listening nor a query.
  if (!myBexaWrapper_ || !myBexaWrapper_->addMerixConfigForAppId(myAppID_, *path)) return;

  // Listening starts before the query below, so that its answer finds a listener.
  if (const std::shared_ptr<BexaWrapper>& wrapper = myMetricValidator_->mySharedBexaInstance()) {
    wrapper->listen();
  }
  metrics::printLine("Querying SIM files");
  // Trigger ID 0x7F0013: its low 16 bits are the SIM-files metric tag.
  if (myBexaWrapper_) myBexaWrapper_->querySpecificMetric("vemo", 9999, 0, 0x7F0013, 0, 0);
}
