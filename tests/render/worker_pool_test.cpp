#include "render/worker_pool.h"

#include "extended/soft_extended.h"
#include "extended/x87_unit.h"
#include "render/escape.h"
#include "render/overview.h"
#include "render/ray_layer.h"
#include "render/work_bitmap.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cfenv>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Every test leaves the program as it started: the pictures on the calling thread alone.
class WorkerPool : public ::testing::Test {
 protected:
  void TearDown() override { StopWorkerPool(); }
};

TEST_F(WorkerPool, RunsEveryTaskExactlyOnce) {
  for (const int threads : {1, 2, 3, 8}) {
    StartWorkerPool(threads);
    EXPECT_EQ(PoolThreads(), threads);
    const long shared = PoolSharedRuns();
    for (const int count : {0, 1, 2, 7, 100}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      auto task = [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); };
      ForEachOnPool(count, task);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << threads << " threads, task " << i << " of " << count;
      }
    }
    if (threads == 1) {
      EXPECT_EQ(PoolSharedRuns(), shared);  // no worker, nothing shared
    }
  }
  StartWorkerPool(0);  // clamped to one thread
  EXPECT_EQ(PoolThreads(), 1);
  StartWorkerPool(MaxPoolThreads + 5);
  EXPECT_EQ(PoolThreads(), MaxPoolThreads);
}

TEST_F(WorkerPool, DefaultIsTheProcessCoresAtMostEight) {
  const int n = DefaultPoolThreads();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, MaxPoolThreads);
  EXPECT_LE(n, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// Four tasks that each wait until all four have started: so each of the four threads runs
// one, three of them workers. What a worker's task raises, the calling thread sees after
// the picture; and a worker whose floating-point state foreign code changed (rounding,
// x87 precision) starts its next share with the arithmetic's again.
TEST_F(WorkerPool, WorkersHandBackTheirFlagsAndRestoreTheControlWord) {
  constexpr int Threads = 4;
  StartWorkerPool(Threads);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> arrived{0}, onWorkers{0};
  auto meet = [&] {
    arrived.fetch_add(1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (arrived.load() % Threads != 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  };
  std::feclearexcept(FE_ALL_EXCEPT);
  soft_extended_detail::Faults = 0;
  auto faulty = [&](int) {
    meet();
    if (std::this_thread::get_id() == caller) return;
    onWorkers.fetch_add(1);
    volatile double zero = 0, one = 1;
    volatile double q = one / zero;
    (void)q;
    soft_extended_detail::Faults |= FE_OVERFLOW;
    std::fesetround(FE_TOWARDZERO);  // foreign code's rounding, x87 and double unit alike
#if ORBIVANE_HAS_X87
    LoadX87ControlWord(0x027f);  // 53-bit precision, as a new Windows thread has it
#endif
  };
  const long shared = PoolSharedRuns();
  ForEachOnPool(Threads, faulty);
  EXPECT_EQ(onWorkers.load(), Threads - 1);
  EXPECT_EQ(PoolSharedRuns(), shared + 1);  // a run whose tasks the workers took part in
  EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
  EXPECT_TRUE(soft_extended_detail::Faults & FE_OVERFLOW);
  std::feclearexcept(FE_ALL_EXCEPT);
  soft_extended_detail::Faults = 0;

  std::atomic<int> wrongWords{0};
  auto check = [&](int) {
    meet();
    if (std::fegetround() != FE_TONEAREST) wrongWords.fetch_add(1);
#if ORBIVANE_HAS_X87
    if (X87ControlWordNow() != X87ArithmeticControlWord) wrongWords.fetch_add(1);
#endif
#if ORBIVANE_FP_CONTROL_REGISTER
    if (!FloatingPointControlHolds(FloatingPointControlNow())) wrongWords.fetch_add(1);
#endif
  };
  ForEachOnPool(Threads, check);
  EXPECT_EQ(wrongWords.load(), 0);
  // A picture without faults raises none on the calling thread.
  EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID));
  EXPECT_EQ(soft_extended_detail::Faults, 0);
}

// Sets of tasks that need every thread at once (each task waits until all have arrived),
// one after another: in open pictures, nested ones too, in pictures opened right after the
// last one closed (as the workers go back to sleep), after the workers have slept, and
// outside any picture. A lost wake-up leaves a set waiting for a worker that sleeps: here
// until the limit, then the test fails.
TEST_F(WorkerPool, EveryWorkerWakesForEverySet) {
  for (const int threads : {2, 4}) {
    StartWorkerPool(threads);
    std::atomic<int> arrived{0}, late{0};
    auto meet = [&](int) {
      arrived.fetch_add(1);
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (arrived.load() % threads != 0)
        if (std::chrono::steady_clock::now() > limit) return void(late.fetch_add(1));
        else
          std::this_thread::yield();
    };
    int sets = 0;
    for (int round = 0; round < 200 && late.load() == 0; ++round) {
      if (round % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(3));
      const TPoolPicture picture;
      ForEachOnPool(threads, meet);
      {
        const TPoolPicture inner;
        ForEachOnPool(threads, meet);
      }
      ForEachOnPool(threads, meet);  // the outer picture is still open
      sets += 3;
    }
    for (int round = 0; round < 20 && late.load() == 0; ++round, ++sets) ForEachOnPool(threads, meet);
    EXPECT_EQ(late.load(), 0) << threads << " threads: a set waited for a worker that slept";
    EXPECT_EQ(arrived.load(), threads * sets) << threads << " threads";
  }
}

// The pictures shared among threads are those of one thread, bit for bit, at parameters
// of every kind of work: escaping everywhere, the real trap, the trap disc, the kept
// points, many undecided points near the bail-out.
class SharedPictures : public WorkBitmapTest {
 protected:
  void TearDown() override {
    StopWorkerPool();
    WorkBitmapTest::TearDown();
  }
};

const TComplex kParameters[] = {{0.25, 0},     {-1, 0},     {-0.12, 0.75}, {-2.09, 1.15},
                                {-0.75, -0.1}, {0.28, 0.01}, {-2, 0},      {0, 0}};

TEST_F(SharedPictures, EscapePictureIsTheSameForEveryThreadCount) {
  for (const TComplex c : kParameters) {
    Parameter = c;
    StartWorkerPool(1);
    DrawJuliaEscape();
    const auto one = Snapshot();
    const TEscapeStatistics s1 = LastEscapeStatistics();
    for (const int threads : {2, 3, 4, 8}) {
      StartWorkerPool(threads);
      Fill(clBlue);
      DrawJuliaEscape();
      ASSERT_EQ(Snapshot(), one) << "c = " << c << ", " << threads << " threads";
      const TEscapeStatistics s = LastEscapeStatistics();
      EXPECT_EQ(s.certified, s1.certified);
      EXPECT_EQ(s.exact, s1.exact);
      EXPECT_EQ(s.trapped, s1.trapped);
    }
  }
}

TEST_F(SharedPictures, RaysAndOverviewAreTheSameForEveryThreadCount) {
  for (const TComplex c : kParameters) {
    Parameter = c;
    StartWorkerPool(1);
    DrawJuliaEscapePlain();
    DrawExternalRays();
    const auto one = Snapshot();
    Fill(clBlue);
    DrawJuliaEscapeWithRays();
    ASSERT_EQ(Snapshot(), one) << "escape with rays on one thread, c = " << c;
    for (const int threads : {2, 3, 4, 8}) {
      StartWorkerPool(threads);
      DrawJuliaEscapePlain();
      DrawExternalRays();
      ASSERT_EQ(Snapshot(), one) << "rays, c = " << c << ", " << threads << " threads";
      // The escape bands and the walk sharing the threads at once.
      Fill(clBlue);
      DrawJuliaEscapeWithRays();
      ASSERT_EQ(Snapshot(), one) << "escape with rays, c = " << c << ", " << threads << " threads";
    }
  }
  StartWorkerPool(1);
  ComputeMandelbrotMap();
  const std::vector<std::uint32_t> one(std::begin(MandelbrotMap), std::end(MandelbrotMap));
  for (const int threads : {3, 8}) {
    StartWorkerPool(threads);
    std::fill(std::begin(MandelbrotMap), std::end(MandelbrotMap), 0u);
    ComputeMandelbrotMap();
    EXPECT_TRUE(std::equal(one.begin(), one.end(), MandelbrotMap)) << threads << " threads";
  }
}

}  // namespace
