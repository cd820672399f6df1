// The navigation controller that hosts the screens; when its view has loaded it registers the
// program with the baseband manager.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "metrics/metric_validator.h"
#include "modem/bexa_wrapper.h"
#include "platform/framework/view_controller.h"

class RootNavigationController : public ui::NavigationController {
 public:
  // The platform's four initialisers, each setting the fields first.
  void initWithCoder(const ui::Coder& coder) override;
  void initWithRootViewController(std::shared_ptr<ui::ViewController> rootViewController) override;
  void initWithNavigationBarClass(std::optional<std::string> navigationBarClass,
                                  std::optional<std::string> toolbarClass) override;
  void initWithNibName(std::optional<std::string> nibName,
                       std::optional<std::string> bundlePath) override;

  // Runs registerForMetrics.
  void viewDidLoad() override;

  // The base view-loaded behaviour, then: clear the earlier configuration, push the one among
  // the resources, listen again and ask once for the SIM-files metric.
  void registerForMetrics();

  const std::string& myAppID() const { return myAppID_; }
  const std::string& metricFileName() const { return metricFileName_; }
  const std::string& metricFileType() const { return metricFileType_; }
  const std::shared_ptr<BexaWrapper>& myBexaWrapper() const { return myBexaWrapper_; }
  const std::shared_ptr<MetricValidator>& myMetricValidator() const { return myMetricValidator_; }

 private:
  // Gives the fields their values, in declaration order; creates the two singletons on first use.
  void initFields();

  std::string myAppID_;
  std::string metricFileName_;
  std::string metricFileType_;
  std::shared_ptr<BexaWrapper> myBexaWrapper_;
  std::shared_ptr<MetricValidator> myMetricValidator_;
};
