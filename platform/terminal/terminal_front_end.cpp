// The terminal front end: draws the navigation stack on the process's terminal and reads its
// keys as a main run loop source; without a terminal it runs headless and draws nothing.
#include "platform/terminal/terminal_front_end.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/services/dispatch.h"
#include "platform/services/log.h"
#include "platform/terminal/crt.h"
#include "platform/terminal/log_pane.h"
#include "platform/terminal/screen_manager.h"

namespace ui {

namespace {

using terminal::Crt;
using terminal::LogRing;
using terminal::OutputCapture;
using terminal::Result;
using terminal::ScreenManager;

constexpr std::size_t kLogLines = 500;

// One run on a terminal, from start to stop. Everything but the ring's callback runs on the main
// thread; what the main queue runs later holds the session weakly, so none of it outlives it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::unique_ptr<Crt> crt, std::shared_ptr<NavigationController> navigation,
          std::function<void()> quit)
      : crt_(std::move(crt)),
        ring_(std::make_shared<LogRing>(kLogLines)),
        manager_(std::move(navigation), ring_),
        quit_(std::move(quit)) {}

  void begin() {
    const std::weak_ptr<Session> weak = weak_from_this();
    // Called by the capture's thread and by threads that log: only ask the main queue, once
    // until it has run, for a redraw. The session outlives both (stop ends them first).
    ring_->setOnAdd([this, weak] {
      if (logRedrawQueued_.exchange(true)) return;
      platform::mainQueue()->async([weak] {
        if (const auto session = weak.lock()) {
          session->logRedrawQueued_ = false;
          if (session->manager_.logShown()) session->setNeedsDisplay();
        }
      });
    });
    // Standard output and the platform log go to the pane only while they show on this terminal;
    // where the user redirected them they stay where they were sent.
    if (crt_->isTerminal(STDOUT_FILENO)) {
      std::fflush(stdout);
      capture_ = OutputCapture::start(STDOUT_FILENO, ring_);
      // Lines reach the pane as they are printed, as they would reach the terminal.
      if (capture_) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    if (crt_->isTerminal(STDERR_FILENO)) {
      previousSink_ =
          platform::setLogSink([ring = ring_](std::string_view line) { ring->add(line); });
      sinkInstalled_ = true;
    }
    keys_ = platform::addMainLoopFdSource(crt_->inputFd(), [weak] {
      if (const auto session = weak.lock()) session->readKeys();
    });
    resize_ = platform::addMainLoopFdSource(crt_->resizeFd(), [weak] {
      if (const auto session = weak.lock()) {
        session->crt_->resize();
        session->readKeys();
        session->setNeedsDisplay();
      }
    });
    setNeedsDisplay();
  }

  void end() {
    if (keys_) keys_->remove();
    if (resize_) resize_->remove();
    if (sinkInstalled_) platform::setLogSink(std::move(previousSink_));
    if (capture_) {
      std::fflush(stdout);
      capture_->stop();
    }
    crt_->close();
  }

  // Coalesced: one frame however many changes come before the main queue gets to it.
  void setNeedsDisplay() {
    if (drawQueued_) return;
    drawQueued_ = true;
    platform::mainQueue()->async([weak = weak_from_this()] {
      if (const auto session = weak.lock()) session->draw();
    });
  }

 private:
  void draw() {
    drawQueued_ = false;
    crt_->beginFrame();
    manager_.draw(*crt_);
    crt_->endFrame();
  }

  void readKeys() {
    for (int key = crt_->readKey(); key != terminal::key::None; key = crt_->readKey()) {
      switch (manager_.handleKey(key)) {
        case Result::Quit:
          keys_->remove();
          quit_();
          return;
        case Result::Redraw:
          setNeedsDisplay();
          break;
        case Result::Ignored:
          break;
      }
    }
    if (crt_->hungUp()) {
      // The terminal is gone; nobody can press q any more.
      keys_->remove();
      quit_();
    }
  }

  std::unique_ptr<Crt> crt_;
  std::shared_ptr<LogRing> ring_;
  ScreenManager manager_;
  std::function<void()> quit_;
  std::unique_ptr<OutputCapture> capture_;
  platform::LogSink previousSink_;
  bool sinkInstalled_ = false;
  std::shared_ptr<platform::MainLoopSource> keys_;
  std::shared_ptr<platform::MainLoopSource> resize_;
  bool drawQueued_ = false;
  std::atomic<bool> logRedrawQueued_{false};
};

class TerminalFrontEnd final : public FrontEnd {
 public:
  ~TerminalFrontEnd() override { stop(); }

  std::optional<std::string> cannotRun() override { return Crt::refusal(); }

  void start(std::shared_ptr<NavigationController> navigation,
             std::function<void()> quit) override {
    if (session_) return;
    auto crt = Crt::open();
    if (!crt) return;  // headless: lines stay where they go, the run loop runs until a signal
    session_ = std::make_shared<Session>(std::move(crt), std::move(navigation), std::move(quit));
    session_->begin();
  }

  void setNeedsDisplay() override {
    if (session_) session_->setNeedsDisplay();
  }

  void stop() override {
    if (!session_) return;
    session_->end();
    session_.reset();
  }

  void giveBackNow() noexcept override { Crt::giveBackNow(); }

 private:
  std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<FrontEnd> makeTerminalFrontEnd() { return std::make_unique<TerminalFrontEnd>(); }

}  // namespace ui
