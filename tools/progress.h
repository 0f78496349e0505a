// The progress of a long run on standard error: items done, their rate and the time
// left. On a terminal one line refreshed in place; otherwise (a log, a pipe) a plain line
// every few seconds. Header only, std and the C runtime's isatty.
#pragma once

#include <chrono>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#define ORBIVANE_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define ORBIVANE_ISATTY(f) isatty(fileno(f))
#endif

// Items may cost unequal time: each Step says what share of the whole work it was (in any
// unit, `totalWork` of them in all), and the time left is the work left at the rate so far.
class TProgress {
 public:
  TProgress(const char* what, long totalItems, double totalWork)
      : what_(what), totalItems_(totalItems), totalWork_(totalWork), tty_(ORBIVANE_ISATTY(stderr) != 0),
        start_(Clock::now()), last_(start_) {}

  void Step(double work) {
    ++items_;
    work_ += work;
    const Clock::time_point now = Clock::now();
    if (now - last_ < (tty_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(5000))) return;
    last_ = now;
    Print(now, false);
  }

  // Before other output to the terminal: the refreshed line is wiped (and shown again
  // at the next step).
  void Clear() {
    if (!tty_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

  // The last line: the whole run's count, rate and time.
  void Finish() { Print(Clock::now(), true); }

 private:
  using Clock = std::chrono::steady_clock;

  void Print(Clock::time_point now, bool done) {
    const double s = std::chrono::duration<double>(now - start_).count();
    const double rate = s > 0 ? static_cast<double>(items_) / s : 0;
    char left[32] = "";
    if (done) {
      std::snprintf(left, sizeof left, "in %ld:%02ld", static_cast<long>(s) / 60, static_cast<long>(s) % 60);
    } else if (work_ > 0) {
      const long t = static_cast<long>((totalWork_ - work_) * s / work_ + 0.5);
      std::snprintf(left, sizeof left, "%ld:%02ld left", t / 60, t % 60);
    }
    std::fprintf(stderr, "%s%ld/%ld %s (%.0f%%), %.1f/s, %s%s", tty_ ? "\r" : "", items_, totalItems_, what_,
                 totalWork_ > 0 ? 100 * work_ / totalWork_ : 100.0, rate, left,
                 tty_ && !done ? "   " : "\n");
    std::fflush(stderr);
  }

  const char* what_;
  long totalItems_;
  double totalWork_;
  bool tty_;
  Clock::time_point start_, last_;
  long items_ = 0;
  double work_ = 0;
};
