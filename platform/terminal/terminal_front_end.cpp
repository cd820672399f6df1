// The terminal front end: draws the navigation stack on the process's terminal and reads its
// keys as a main run loop source; without a terminal it runs headless and draws nothing.
#include "platform/terminal/terminal_front_end.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>

#include "platform/services/dispatch.h"
#include "platform/services/log.h"
#include "platform/terminal/crt.h"
#include "platform/terminal/log_pane.h"
#include "platform/terminal/output_relay.h"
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

// Lines for a standard output that goes to a pipe wait here while its reader does not take
// them: about a minute of the viewer's lines.
constexpr std::size_t kRelayBytes = 256 * 1024;

// Headless, a reader that is gone ends the program as it ends any filter.
void endAsAFilter() {
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
}

class TerminalFrontEnd final : public FrontEnd {
 public:
  ~TerminalFrontEnd() override { stop(); }

  std::optional<std::string> cannotRun() override { return Crt::refusal(); }

  void start(std::shared_ptr<NavigationController> navigation,
             std::function<void()> quit) override {
    if (started_) return;
    started_ = true;
    auto crt = Crt::open();
    // The screens never wait for standard output's reader; while they show, a reader that goes
    // away is only told in the log.
    if (crt) ::sigaction(SIGPIPE, &kIgnored, &previousPipe_);
    std::fflush(stdout);
    relay_ = terminal::OutputRelay::start(
        STDOUT_FILENO, kRelayBytes,
        crt ? std::function<void()>([] {
          platform::log(
              "standard output: its reader is gone; printed lines are dropped from now on");
        })
            : endAsAFilter);
    if (!crt) return;  // headless: the run loop runs until a signal
    session_ = std::make_shared<Session>(std::move(crt), std::move(navigation), std::move(quit));
    session_->begin();
  }

  void setNeedsDisplay() override {
    if (session_) session_->setNeedsDisplay();
  }

  void stop() override {
    if (!started_) return;
    started_ = false;
    std::fflush(stdout);
    if (relay_) relay_->stop();
    relay_.reset();
    if (!session_) return;
    session_->end();
    session_.reset();
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
  }

  void giveBackNow() noexcept override { Crt::giveBackNow(); }

 private:
  static inline const struct sigaction kIgnored = [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    return action;
  }();

  bool started_ = false;
  std::unique_ptr<terminal::OutputRelay> relay_;
  std::shared_ptr<Session> session_;
  struct sigaction previousPipe_ {};
};

}  // namespace

std::unique_ptr<FrontEnd> makeTerminalFrontEnd() { return std::make_unique<TerminalFrontEnd>(); }

}  // namespace ui
