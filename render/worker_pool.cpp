#include "render/worker_pool.h"

#include "extended/soft_extended.h"
#include "extended/x87_unit.h"
#include "platform/core/cores.h"

#include <cfenv>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define ORBIVANE_POOL_THREADS 1
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#else
#define ORBIVANE_POOL_THREADS 0
#endif

int DefaultPoolThreads() {
  const int n = ProcessCores();
  return n < 1 ? 1 : n > MaxPoolThreads ? MaxPoolThreads : n;
}

#if ORBIVANE_POOL_THREADS

namespace {

// The floating-point flags of a thread's share, hardware and software extended apart.
struct TFaults {
  int hardware = 0, software = 0;
};

// The worker's state before its tasks: the arithmetic's floating-point state (the x87
// control word, the control register's rounding and flush bits), no flag raised.
void BeginShare() {
  EnsureFloatingPointState();
  std::feclearexcept(FE_ALL_EXCEPT);
  soft_extended_detail::Faults = 0;
}
TFaults EndShare() { return {std::fetestexcept(FE_ALL_EXCEPT), soft_extended_detail::Faults}; }

// One round of a spinning wait: first the processor's hint that this is one (so that a
// core's other hardware thread runs on meanwhile), then a yield of the processor, so that a
// thread that waits never holds up the one it waits for when both share a core (the
// scheduler often puts a woken worker on the core of the thread that woke it).
inline void Pause(int polls) {
  if (polls > 64) return std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7)
  asm volatile("yield");
#endif
}

using TClock = std::chrono::steady_clock;

// How long awake workers wait for tasks in an open picture before they sleep all the same
// (a picture whose serial part is long, or a set-up that ends in no shared work), and how
// long the calling thread spins for the last tasks before it sleeps until they are done.
constexpr auto WorkerSpin = std::chrono::milliseconds(2);
constexpr auto CallerSpin = std::chrono::microseconds(500);

// One picture's tasks at a time. Thread s (0: the calling thread, 1 .. workers: the
// workers) owns the tasks s, s + threads, s + 2 threads, ...: its slot's word holds
// (generation, how many tasks the slot has, how many are claimed), and a task is claimed by
// one compare-and-swap of its slot's word, first by the slot's own thread, then by any
// thread whose own tasks are done. The generation in every word means that a thread claims
// only tasks of the task set it read the word of; a claimed task's function and context
// stay as posted until the task is counted complete, and the caller posts the next set only
// after all are: so no thread ever runs a task of another set than the one whose fields it
// reads.
//
// Sleeping and waking go through the mutex: a worker sleeps on wake until the epoch moves
// on; the caller moves it on (when a picture opens, or when it posts tasks while a worker
// sleeps) and wakes one worker, which wakes the others, so that the caller pays for one
// wake-up only.
struct alignas(64) TSlot {
  std::atomic<std::uint64_t> claim{0};
};

struct TPool {
  std::mutex mutex;
  std::condition_variable wake, done;
  std::thread workers[MaxPoolThreads - 1];
  int workerCount = 0;  // changed only while no worker runs
  int threads = 1;      // workerCount + 1
  std::uint32_t epoch = 0;  // under the mutex
  int sleeping = 0;         // under the mutex: the workers waiting on wake
  bool stopping = false;    // under the mutex
  std::atomic<bool> open{false};  // a picture is open: awake workers wait for its tasks
  int depth = 0;                  // the calling thread's open pictures
  std::uint32_t generation = 0;   // the calling thread's: the last task set posted
  TPoolTask task = nullptr;       // the set's, published by the release of the slots' words
  void* context = nullptr;
  int count = 0;
  TSlot slots[MaxPoolThreads];
  alignas(64) std::atomic<int> completed{0};
  std::atomic<int> hardware{0}, software{0};  // the workers' flags of this set
  std::atomic<bool> workerTook{false};         // a worker took a task of this set
  long sharedRuns = 0;                         // the sets in which one did

  static std::uint64_t Word(std::uint32_t g, int tasks, int claimed) {
    return std::uint64_t{g} << 32 | static_cast<std::uint64_t>(tasks) << 16 | static_cast<std::uint64_t>(claimed);
  }

  // Runs the tasks of slot s that are left, one claim at a time.
  // A worker makes its state the arithmetic's before its first task of each set (begun: the
  // last set it did that for) and hands on its flags after each. Returns whether it ran one.
  bool Drain(int s, bool worker, std::uint32_t& begun) {
    bool ran = false;
    std::uint64_t w = slots[s].claim.load(std::memory_order_acquire);
    for (;;) {
      const int tasks = static_cast<int>(w >> 16 & 0xffff), claimed = static_cast<int>(w & 0xffff);
      if (claimed >= tasks) return ran;
      if (!slots[s].claim.compare_exchange_weak(w, w + 1, std::memory_order_acquire, std::memory_order_acquire))
        continue;
      const std::uint32_t g = static_cast<std::uint32_t>(w >> 32);
      if (worker && begun != g) {
        BeginShare();
        begun = g;
        workerTook.store(true, std::memory_order_relaxed);
      }
      task(context, s + threads * claimed);
      if (worker) {
        const TFaults f = EndShare();
        hardware.fetch_or(f.hardware, std::memory_order_relaxed);
        software.fetch_or(f.software, std::memory_order_relaxed);
      }
      ran = true;
      const int total = count;  // read before the task counts complete: the caller may then post the next set
      if (completed.fetch_add(1, std::memory_order_acq_rel) + 1 == total) {
        { std::lock_guard lock(mutex); }
        done.notify_one();  // in case the caller has stopped spinning
      }
      w = slots[s].claim.load(std::memory_order_acquire);
    }
  }

  // Thread self's own tasks, then the others' in turn.
  bool Take(int self, bool worker, std::uint32_t& begun) {
    bool ran = false;
    for (int k = 0; k < threads; ++k) {
      const int s = self + k < threads ? self + k : self + k - threads;
      ran |= Drain(s, worker, begun);
    }
    return ran;
  }

  // Whether a slot has a task that no thread has claimed.
  bool TasksLeft() const {
    for (int s = 0; s < threads; ++s) {
      const std::uint64_t w = slots[s].claim.load(std::memory_order_acquire);
      if ((w >> 16 & 0xffff) > (w & 0xffff)) return true;
    }
    return false;
  }

  // A worker sleeps unless, under the mutex, it finds a reason to stay awake: the caller
  // posts tasks and opens pictures before it takes the mutex to see whether any worker
  // sleeps, so a worker either sees them here or is counted as sleeping and woken.
  void Worker(int self) {
    std::uint32_t seen = 0, begun = 0;
    bool waited = false;  // it waited WorkerSpin in the open picture for nothing
    for (;;) {
      {
        std::unique_lock lock(mutex);
        ++sleeping;
        wake.wait(lock, [&] {
          return stopping || epoch != seen || TasksLeft() || (!waited && open.load(std::memory_order_acquire));
        });
        --sleeping;
        if (stopping) return;
        const bool woken = epoch != seen;
        seen = epoch;
        if (woken && sleeping > 0) {
          lock.unlock();
          wake.notify_all();  // the caller woke one; the first awake wakes the rest
        }
      }
      // Awake: every task set posted, while the picture is open (or once, outside one).
      waited = false;
      auto idle = TClock::now();
      for (int polls = 1;; ++polls) {
        if (Take(self, true, begun)) {
          idle = TClock::now();
          polls = 0;
          continue;
        }
        if (!open.load(std::memory_order_acquire)) break;
        if (polls % 16 == 0 && TClock::now() - idle > WorkerSpin) {
          waited = true;
          break;
        }
        Pause(polls);
      }
    }
  }

  // Wakes the workers if any sleeps. Calling thread only.
  void Wake() {
    {
      std::lock_guard lock(mutex);
      if (sleeping == 0) return;
      ++epoch;
    }
    wake.notify_one();
  }
};

TPool Pool;

// Ends the workers when the program ends normally.
struct TPoolEnd {
  ~TPoolEnd() { StopWorkerPool(); }
} PoolEnd;

}  // namespace

void StartWorkerPool(int threads) {
  StopWorkerPool();
  const int n = threads < 1 ? 1 : threads > MaxPoolThreads ? MaxPoolThreads : threads;
  Pool.stopping = false;
  Pool.threads = n;
  for (int k = 0; k < n - 1; ++k) Pool.workers[k] = std::thread([k] { Pool.Worker(k + 1); });
  Pool.workerCount = n - 1;
}

void StopWorkerPool() {
  if (Pool.workerCount == 0) return;
  {
    std::lock_guard lock(Pool.mutex);
    Pool.stopping = true;
  }
  Pool.wake.notify_all();
  for (int k = 0; k < Pool.workerCount; ++k) Pool.workers[k].join();
  Pool.workerCount = 0;
  Pool.threads = 1;
}

int PoolThreads() { return Pool.workerCount + 1; }
long PoolSharedRuns() { return Pool.sharedRuns; }

TPoolPicture::TPoolPicture() {
  if (Pool.workerCount == 0 || Pool.depth++ > 0) return;
  Pool.open.store(true, std::memory_order_release);
  Pool.Wake();
}

TPoolPicture::~TPoolPicture() {
  if (Pool.workerCount == 0 || --Pool.depth > 0) return;
  Pool.open.store(false, std::memory_order_release);
}

void RunOnPool(int count, TPoolTask task, void* context) {
  if (Pool.workerCount == 0 || count <= 1) {
    for (int i = 0; i < count; ++i) task(context, i);
    return;
  }
  const int threads = Pool.threads;
  Pool.task = task;
  Pool.context = context;
  Pool.count = count;
  Pool.completed.store(0, std::memory_order_relaxed);
  Pool.hardware.store(0, std::memory_order_relaxed);
  Pool.software.store(0, std::memory_order_relaxed);
  Pool.workerTook.store(false, std::memory_order_relaxed);
  const std::uint32_t g = ++Pool.generation;
  for (int s = 0; s < threads; ++s)
    Pool.slots[s].claim.store(TPool::Word(g, s < count ? (count - s + threads - 1) / threads : 0, 0),
                              std::memory_order_release);
  Pool.Wake();
  std::uint32_t begun = 0;
  Pool.Take(0, false, begun);
  // The last tasks run on workers: spin for them a while, then sleep until they are done.
  const auto start = TClock::now();
  for (int polls = 1; Pool.completed.load(std::memory_order_acquire) != count; ++polls) {
    if (polls % 16 == 0 && TClock::now() - start > CallerSpin) {
      std::unique_lock lock(Pool.mutex);
      Pool.done.wait(lock, [count] { return Pool.completed.load(std::memory_order_acquire) == count; });
      break;
    }
    Pause(polls);
  }
  if (Pool.workerTook.load(std::memory_order_relaxed)) ++Pool.sharedRuns;
  if (const int f = Pool.hardware.load(std::memory_order_relaxed)) std::feraiseexcept(f);
  soft_extended_detail::Faults |= Pool.software.load(std::memory_order_relaxed);
}

#else

void StartWorkerPool(int) {}
void StopWorkerPool() {}
int PoolThreads() { return 1; }
long PoolSharedRuns() { return 0; }
TPoolPicture::TPoolPicture() {}
TPoolPicture::~TPoolPicture() {}
void RunOnPool(int count, TPoolTask task, void* context) {
  for (int i = 0; i < count; ++i) task(context, i);
}

#endif
