#define NCURSES_NOMACROS  // curses names such as clear() and erase() stay functions
#include "platform/terminal/crt.h"

#include <curses.h>
#include <term.h>  // setupterm, to ask about a terminal type before curses takes over
// Capabilities term.h names as macros that this file uses as names of its own.
#undef columns
#undef lines
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "platform/services/log.h"
#include "platform/terminal/escape_sequence.h"

namespace ui::terminal {

namespace {

// What the signal and exit handlers need to give the terminal back. They may only use what is
// async-signal-safe, so the escape sequences are looked up beforehand; a new one is written into
// the slot not in use and then made current, so a handler never reads one half written.
struct Sequence {
  char bytes[256] = {};
  std::size_t length = 0;
};
struct Restore {
  std::atomic<bool> active{false};
  int fd = -1;
  termios saved{};
  Sequence sequences[2];
  std::atomic<const Sequence*> sequence{&sequences[0]};
};
Restore restore;

// The signals whose default ends the process, given the terminal back before it goes. One of a
// faulting instruction comes again by itself once the handler returns (unless it was sent); the
// others are sent again. The quit signals (SIGINT, SIGTERM, SIGHUP) are the application's to
// handle, and SIGPIPE the front end's.
struct DeadlySignal {
  int number;
  bool fromInstruction;
};
constexpr DeadlySignal kDeadlySignals[] = {
    {SIGSEGV, true},  {SIGBUS, true},     {SIGFPE, true},     {SIGILL, true},   {SIGSYS, true},
    {SIGTRAP, false}, {SIGABRT, false},   {SIGQUIT, false},   {SIGUSR1, false}, {SIGUSR2, false},
    {SIGALRM, false}, {SIGVTALRM, false}, {SIGPROF, false},   {SIGXCPU, false}, {SIGXFSZ, false},
    {SIGIO, false},   {SIGPWR, false},    {SIGSTKFLT, false},
};
struct sigaction previousDeadly[std::size(kDeadlySignals)];
// The handlers run on a stack of their own, so that a stack overflow gives the terminal back too.
alignas(16) char signalStack[1 << 18];
stack_t previousSignalStack;
struct sigaction previousResize;
int resizePipe[2] = {-1, -1};

// How long an Esc waits for the rest of a sequence, in curses and in readKey: a lone Esc acts
// within twice this.
constexpr int kEscapeDelayMs = 25;

SCREEN* screen = nullptr;
FILE* terminalFile = nullptr;

void restoreNow() {
  if (!restore.active.exchange(false)) return;
  const Sequence* sequence = restore.sequence.load();
  if (::write(restore.fd, sequence->bytes, sequence->length) < 0) {
    // Nothing more can be done from here.
  }
  // Keys typed meanwhile are dropped rather than handed to the shell.
  ::tcsetattr(restore.fd, TCSAFLUSH, &restore.saved);
}

extern "C" void onDeadlySignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  restoreNow();
  bool fromInstruction = false;
  for (std::size_t i = 0; i < std::size(kDeadlySignals); ++i) {
    if (kDeadlySignals[i].number != signal) continue;
    ::sigaction(signal, &previousDeadly[i], nullptr);
    fromInstruction = kDeadlySignals[i].fromInstruction;
  }
  // Sent again, to the previous action, it arrives once this handler returns.
  if (!fromInstruction || info->si_code <= 0) ::raise(signal);
  errno = savedErrno;
}

extern "C" void onResizeSignal(int) {
  const int savedErrno = errno;
  const char byte = 0;
  if (::write(resizePipe[1], &byte, 1) < 0) {
    // The pipe is full: a resize is pending already.
  }
  errno = savedErrno;
}

extern "C" void restoreAtExit() { restoreNow(); }

const char* capability(const char* name) {
  const char* value = ::tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// Why curses cannot draw on the terminal `fd` as TERM names it, or none: it must know the type
// and be able to move the cursor.
std::optional<std::string> whyItCannotDraw(int fd) {
  const char* type = std::getenv("TERM");
  const std::string advice = "; set e.g. TERM=xterm-256color";
  if (type == nullptr || *type == '\0') {
    return "TERM is not set, so the screens cannot be drawn" + advice;
  }
  const std::string named = "TERM=\"" + std::string(type) + "\"";
  int error = 0;
  if (::setupterm(type, fd, &error) != OK) return named + " is not a known terminal type" + advice;
  const bool addressable =
      capability("cup") != nullptr && ::tigetflag("hc") <= 0 && ::tigetflag("gn") <= 0;
  ::del_curterm(cur_term);
  if (!addressable) return named + " cannot move the cursor to draw screens" + advice;
  return std::nullopt;
}

// Program texts are UTF-8; curses draws them as such only in a UTF-8 character locale. Only the
// character class is set, so numbers keep printing as they did.
void useUtf8Characters() {
  if (std::setlocale(LC_CTYPE, "") != nullptr &&
      std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0) {
    return;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The sequences that leave the screens (the alternate screen, or where there is none a fresh line
// below the last row), show the cursor and reset attributes.
void lookUpRestoreSequence() {
  Sequence& next = restore.sequences[restore.sequence.load() == &restore.sequences[0] ? 1 : 0];
  next.length = 0;
  const auto append = [&next](const char* bytes) {
    if (bytes == nullptr) return;
    const std::size_t n = std::strlen(bytes);
    if (next.length + n > sizeof next.bytes) return;
    std::memcpy(next.bytes + next.length, bytes, n);
    next.length += n;
  };
  if (const char* leave = capability("rmcup")) {
    append(leave);
  } else if (const char* move = capability("cup")) {
    append(::tiparm(move, LINES - 1, 0));
    append("\r\n");
  }
  for (const char* name : {"cnorm", "sgr0", "rmkx"}) append(capability(name));
  restore.sequence.store(&next);
}

struct Look {
  short foreground;
  short background;
  attr_t colour;  // with colours
  attr_t mono;    // without
};
// Indexed by Style.
constexpr Look kLooks[] = {
    {-1, -1, A_NORMAL, A_NORMAL},                           // Normal
    {COLOR_CYAN, -1, A_NORMAL, A_NORMAL},                   // Detail
    {COLOR_BLACK, COLOR_CYAN, A_BOLD, A_REVERSE | A_BOLD},  // Title
    {COLOR_YELLOW, -1, A_BOLD, A_BOLD | A_UNDERLINE},       // Header
    {COLOR_BLACK, COLOR_GREEN, A_NORMAL, A_REVERSE},        // Selected
    {COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_REVERSE},         // Help
    {-1, -1, A_DIM, A_NORMAL},                              // Log
};
struct Attributes {
  attr_t attributes = A_NORMAL;
  short pair = 0;
};
Attributes styles[std::size(kLooks)];

void setUpStyles() {
  const bool colours = ::has_colors() && ::start_color() == OK && ::use_default_colors() == OK;
  for (std::size_t i = 0; i < std::size(kLooks); ++i) {
    const Look& look = kLooks[i];
    styles[i] = {look.mono, 0};
    if (!colours) continue;
    const auto pair = static_cast<short>(i + 1);
    if (::init_pair(pair, look.foreground, look.background) == OK) styles[i] = {look.colour, pair};
  }
}

void setAttributes(Style style) {
  const Attributes& a = styles[static_cast<std::size_t>(style)];
  ::attr_set(a.attributes, a.pair, nullptr);
}

void installDeadlyHandlers() {
  stack_t stack{};
  stack.ss_sp = signalStack;
  stack.ss_size = sizeof signalStack;
  ::sigaltstack(&stack, &previousSignalStack);
  struct sigaction action {};
  action.sa_sigaction = onDeadlySignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kDeadlySignals); ++i) {
    ::sigaction(kDeadlySignals[i].number, &action, &previousDeadly[i]);
  }
}

void removeDeadlyHandlers() {
  for (std::size_t i = 0; i < std::size(kDeadlySignals); ++i) {
    ::sigaction(kDeadlySignals[i].number, &previousDeadly[i], nullptr);
  }
  ::sigaltstack(&previousSignalStack, nullptr);
}

// Flow control off, so that Ctrl-S and Ctrl-Q are keys rather than a frozen screen; curses keeps
// the mode for its own returns to the screens (after Ctrl-Z), the saved one comes back at exit.
void turnFlowControlOff(int fd) {
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  ::tcsetattr(fd, TCSANOW, &mode);
  ::def_prog_mode();
}

// Before curses starts, so that curses leaves the resize signal to us: its own handler would
// only be noticed at the next key.
bool installResizeHandler() {
  if (::pipe2(resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onResizeSignal;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, &previousResize);
  return true;
}

void removeResizeHandler() {
  ::sigaction(SIGWINCH, &previousResize, nullptr);
  for (int& fd : resizePipe) {
    ::close(fd);
    fd = -1;
  }
}

struct KeyName {
  int curses;
  int key;
};
constexpr KeyName kKeys[] = {
    {KEY_UP, key::Up},         {KEY_DOWN, key::Down},    {KEY_LEFT, key::Left},
    {KEY_RIGHT, key::Right},   {KEY_PPAGE, key::PageUp}, {KEY_NPAGE, key::PageDown},
    {KEY_HOME, key::Home},     {KEY_END, key::End},      {KEY_ENTER, key::Enter},
    {'\n', key::Enter},        {'\r', key::Enter},       {KEY_BACKSPACE, key::Backspace},
    {127, key::Backspace},     {8, key::Backspace},      {27, key::Escape},
    {KEY_RESIZE, key::Resize},
};

int keyOf(int code) {
  if (code == ERR) return key::None;
  for (const KeyName& name : kKeys) {
    if (name.curses == code) return name.key;
  }
  return code < KEY_MIN ? code : key::Other;
}

}  // namespace

std::optional<std::string> Crt::refusal() {
  if (restore.active) return std::nullopt;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // no terminal: headless
  std::optional<std::string> reason = whyItCannotDraw(fd);
  ::close(fd);
  return reason;
}

void Crt::giveBackNow() noexcept { restoreNow(); }

std::unique_ptr<Crt> Crt::open() {
  if (restore.active) return nullptr;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;  // no controlling terminal
  termios saved{};
  FILE* file = nullptr;
  if (whyItCannotDraw(fd) || ::tcgetattr(fd, &saved) != 0 ||
      (file = ::fdopen(fd, "r+")) == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (!installResizeHandler()) {
    std::fclose(file);
    return nullptr;
  }
  useUtf8Characters();
  ::use_tioctl(TRUE);  // the terminal's own size, not LINES or COLUMNS of the environment
  screen = ::newterm(nullptr, file, file);
  if (screen == nullptr) {
    const char* type = std::getenv("TERM");
    platform::logf("terminal: cannot draw on a terminal of type \"%s\"; running without screens",
                   type != nullptr ? type : "");
    removeResizeHandler();
    std::fclose(file);
    return nullptr;
  }
  ::set_term(screen);
  terminalFile = file;
  ::cbreak();
  ::noecho();
  ::keypad(stdscr, TRUE);
  ::nodelay(stdscr, TRUE);
  ::intrflush(stdscr, FALSE);
  ::set_escdelay(kEscapeDelayMs);
  ::curs_set(0);
  turnFlowControlOff(fd);
  setUpStyles();

  lookUpRestoreSequence();
  restore.fd = fd;
  restore.saved = saved;
  restore.active = true;
  installDeadlyHandlers();
  static const bool atExit = std::atexit(restoreAtExit) == 0;
  (void)atExit;
  return std::unique_ptr<Crt>(new Crt(fd, capability("rmcup") != nullptr));
}

Crt::~Crt() { close(); }

void Crt::close() {
  if (!open_) return;
  open_ = false;
  removeDeadlyHandlers();
  restore.active = false;
  ::endwin();
  ::delscreen(screen);
  screen = nullptr;
  ::tcsetattr(fd_, TCSANOW, &restore.saved);
  // Curses left the cursor on the last row; without an alternate screen the shell would write
  // over it.
  if (!alternateScreen_) std::fputs("\r\n", terminalFile);
  std::fclose(terminalFile);  // closes fd_
  terminalFile = nullptr;
  removeResizeHandler();
}

int Crt::resizeFd() const { return resizePipe[0]; }

bool Crt::isTerminal(int fd) const {
  // /dev/tty is a device of its own, so compare sessions: only the controlling terminal answers
  // this process's session.
  return ::isatty(fd) && ::tcgetsid(fd) == ::getsid(0);
}

bool Crt::hungUp() const {
  pollfd check{fd_, POLLIN, 0};
  return ::poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int Crt::readKey() {
  for (;;) {
    const int read = pending_ != key::None ? pending_ : keyOf(::wgetch(stdscr));
    pending_ = key::None;
    if (read != key::Escape) return read;
    // Curses answers Esc for a sequence its terminal description does not list and leaves the
    // rest to read: take it whole, waiting a little for each key of it.
    int after[kLongestEscapeSequence];
    std::size_t length = 0;
    EscapeSequence sequence;
    ::wtimeout(stdscr, kEscapeDelayMs);
    while (!sequence.complete && length < kLongestEscapeSequence) {
      after[length++] = keyOf(::wgetch(stdscr));
      sequence = readEscapeSequence(std::span<const int>(after, length));
    }
    ::nodelay(stdscr, TRUE);
    if (sequence.keepLast) pending_ = after[length - 1];
    if (sequence.key != key::None) return sequence.key;
  }
}

void Crt::resize() {
  char bytes[64];
  while (::read(resizePipe[0], bytes, sizeof bytes) > 0) {
  }
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    ::resizeterm(size.ws_row, size.ws_col);
    lookUpRestoreSequence();  // its last row moved
  }
  ::clearok(curscr, TRUE);
}

void Crt::beginFrame() { ::werase(stdscr); }

void Crt::endFrame() {
  ::wnoutrefresh(stdscr);
  ::doupdate();
}

int Crt::rows() const { return LINES; }
int Crt::columns() const { return COLS; }

void Crt::fill(int row, Style style) {
  if (row < 0 || row >= LINES) return;
  setAttributes(style);
  const std::string blanks(static_cast<std::size_t>(COLS), ' ');
  ::mvaddnstr(row, 0, blanks.c_str(), COLS);
}

void Crt::put(int row, int column, std::string_view text, Style style) {
  if (row < 0 || row >= LINES || column < 0 || column >= COLS) return;
  const std::string_view fitting = fitToWidth(text, COLS - column);
  if (fitting.empty()) return;
  setAttributes(style);
  ::mvaddnstr(row, column, fitting.data(), static_cast<int>(fitting.size()));
}

}  // namespace ui::terminal
