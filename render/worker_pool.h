// The workers that share one picture's work with the drawing thread: a fixed pool of
// threads made once at start-up, asleep (waiting on a condition variable, no CPU) between
// pictures. Includes nothing of the project; plain std::thread, so the same code runs on
// pthreads, mingw-w64's posix threads and emscripten's pthreads. Where the program has no
// threads (WebAssembly without them) the pool has no workers and every task runs on the
// calling thread.
//
// A picture's work is a set of tasks 0 .. count - 1 whose results do not depend on which
// thread runs them or in which order: each task writes only its own part of the picture's
// tables. The calling thread takes tasks too and returns when all have ended, so the
// picture is complete before the next event is handled. Every worker makes the
// floating-point state the arithmetic's at the start of its share (as the drawing thread
// does at the start of each picture), and the exception flags that its tasks raised, with
// those of the software extended type, are raised on the calling thread at the end: the
// fault checks see every fault of the picture.
//
// Waking a sleeping thread costs tens of microseconds (far more on a virtual machine), a
// large part of a picture of 0.3 ms. So a picture opens the pool (TPoolPicture) before its
// serial set-up: the workers wake while the set-up runs and wait for the picture's tasks
// awake, spinning, until the picture ends; then they sleep again, using no CPU between
// pictures. Task i goes first to thread i mod threads, so that from one picture to the next
// each thread writes the same rows, which stay in its core's cache; a thread whose own
// tasks are done takes those of the others.
#pragma once

inline constexpr int MaxPoolThreads = 8;

// The thread count of a program that is not told one: the cores the process may run on,
// at most MaxPoolThreads.
int DefaultPoolThreads();

// Makes the pool: threads - 1 workers beside the calling thread (threads clamped to
// 1 .. MaxPoolThreads; fewer where the program has no threads). Call once at start-up,
// before the first picture; a second call first ends the workers of the first. Nothing is
// made or allocated afterwards by the pictures.
void StartWorkerPool(int threads);
// Ends and joins the workers; the pictures then run on the calling thread alone.
void StopWorkerPool();
// The threads that share a picture: the workers and the calling thread (1 without a pool).
int PoolThreads();
// How many runs of RunOnPool so far had tasks taken by a worker (0 without a pool): what
// shows that the pool shares the pictures.
long PoolSharedRuns();

using TPoolTask = void (*)(void* context, int index);
// Runs task(context, i) for every i in [0, count), count < 65536, on the pool's workers and
// the calling thread, and returns when all have ended. Not reentrant: a task never runs the
// pool, and one thread alone runs pictures.
void RunOnPool(int count, TPoolTask task, void* context);

// A picture whose work the pool shares, from its set-up to its last shared task: the
// workers wake when it begins and go back to sleep when it ends. Pictures may nest (the
// outermost counts); RunOnPool outside any picture wakes the workers itself.
class TPoolPicture {
 public:
  TPoolPicture();
  ~TPoolPicture();
  TPoolPicture(const TPoolPicture&) = delete;
  TPoolPicture& operator=(const TPoolPicture&) = delete;
};

// RunOnPool for a callable f(int index), kept by reference (nothing is allocated).
template <class F>
void ForEachOnPool(int count, F& f) {
  RunOnPool(count, [](void* context, int index) { (*static_cast<F*>(context))(index); }, &f);
}
