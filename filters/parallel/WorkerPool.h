#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Worker threads that run the bands of one filter beside the calling thread.
// Idle workers sleep on a condition variable: nothing spins and nothing wakes
// while no work runs. The pool is used from one thread at a time (the event
// loop's); run() returns when every band is done, so the caller's view of
// the output is complete.
//
// Beside the decoder's fork: the process's pool starts on the first filter a
// key command runs, and every file is decoded before that (at start-up; the
// upright turn of a tagged photo runs on the decoding thread alone), so no
// worker exists when the program forks. Should that order change, idle
// workers still hold no lock: they sleep inside the wait, which releases the
// pool's mutex, and a fork can only find the mutex taken in the instants a
// worker claims a band.

// Starts one worker thread; throws std::system_error when it cannot, as
// std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

std::thread startThread(std::function<void()> body);

// Whether parallelRows splits work too small to gain from more threads:
// tests split every image down to bands of one row.
enum class SmallWork { CallerAlone, Split };

class WorkerPool {
public:
    // `threads` counts the calling thread. A worker that cannot be started
    // means fewer workers, down to none: the calling thread alone.
    explicit WorkerPool(unsigned threads, SmallWork smallWork = SmallWork::CallerAlone,
                        const ThreadStarter& start = startThread);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The workers started, plus the calling thread.
    unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }
    SmallWork smallWork() const { return smallWork_; }

    // Calls band(i) once for each i in [0, bands), on the workers and the
    // calling thread, and returns when all have returned.
    void run(int bands, const std::function<void(int)>& band);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;     // a job has started, or the pool is ending
    std::condition_variable finished_; // the job's last band has returned
    const std::function<void(int)>* job_ = nullptr;
    int bands_ = 0;
    int next_ = 0;     // the next band to claim
    int pending_ = 0;  // bands not yet returned
    bool ending_ = false;
    SmallWork smallWork_;
    std::vector<std::thread> workers_;
};

// The pool the filters run on: the process's own, started on first use with
// one thread per usable CPU (parallel/UsableCpus.h) or as setFilterThreads
// asked, unless a FilterPoolScope has put another in its place.
WorkerPool& filterPool();

// Fixes the size of the process's pool, the calling thread included, for the
// whole run; only before the pool's first use (returns false after it).
bool setFilterThreads(unsigned threads);

// Makes the filters run on `pool` while it lives (tests).
class FilterPoolScope {
public:
    explicit FilterPoolScope(WorkerPool& pool);
    ~FilterPoolScope();
    FilterPoolScope(const FilterPoolScope&) = delete;
    FilterPoolScope& operator=(const FilterPoolScope&) = delete;

private:
    WorkerPool* previous_;
};

// How many bands rows [0, rows) split into on filterPool(): a few per thread,
// each of at least minRowsPerBand rows unless the pool splits small work; 1 on
// a pool of one thread.
int bandsFor(int rows, int minRowsPerBand);

// Calls band(i, begin, end) for the bands i in [0, bands) of rows [0, rows),
// consecutive and of sizes that differ by one row at most, on filterPool();
// a single band runs on the calling thread alone. Returns when every band is done.
void runBands(int rows, int bands, const std::function<void(int i, int begin, int end)>& band);

// Both: rows [0, rows) in bandsFor(rows, minRowsPerBand) bands.
void parallelRows(int rows, int minRowsPerBand, const std::function<void(int begin, int end)>& band);
