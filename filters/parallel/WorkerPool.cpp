#include "parallel/WorkerPool.h"

#include "parallel/UsableCpus.h"

#include <algorithm>
#include <system_error>
#include <utility>

std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

WorkerPool::WorkerPool(unsigned threads, SmallWork smallWork, const ThreadStarter& start) : smallWork_(smallWork) {
    const unsigned wanted = threads > 1 ? threads - 1 : 0;
    workers_.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            workers_.push_back(start([this] { work(); }));
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and the caller do it all.
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::run(int bands, const std::function<void(int)>& band) {
    if (bands <= 0) return;
    if (bands == 1 || workers_.empty()) {
        for (int i = 0; i < bands; ++i) band(i);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &band;
    bands_ = bands;
    next_ = 0;
    pending_ = bands;
    lock.unlock();
    // The calling thread takes bands too, so one worker fewer than bands is woken.
    const int helpers = std::min(bands - 1, static_cast<int>(workers_.size()));
    if (helpers == static_cast<int>(workers_.size())) {
        wake_.notify_all();
    } else {
        for (int i = 0; i < helpers; ++i) wake_.notify_one();
    }
    lock.lock();
    while (next_ < bands_) {
        const int i = next_++;
        lock.unlock();
        band(i);
        lock.lock();
        --pending_;
    }
    finished_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void WorkerPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || (job_ && next_ < bands_); });
        if (ending_) return;
        const int i = next_++;
        const std::function<void(int)>& band = *job_;
        lock.unlock();
        band(i);
        lock.lock();
        if (--pending_ == 0) finished_.notify_one();
    }
}

namespace {

// Bands are claimed as threads come free, so on a busy machine a worker that
// is scheduled late finds its share taken by the others instead of holding
// the caller up; more bands than threads give them that share to take.
constexpr int kBandsPerThread = 4;

unsigned requestedThreads = 0;  // 0: one per usable CPU
WorkerPool* scopedPool = nullptr;
bool processPoolStarted = false;

// A static with a destructor: the workers are woken and joined when the
// program ends, after main returns, while the pool is idle.
WorkerPool& processPool() {
    static WorkerPool pool(requestedThreads > 0 ? requestedThreads : usableCpus());
    processPoolStarted = true;
    return pool;
}

}  // namespace

WorkerPool& filterPool() { return scopedPool ? *scopedPool : processPool(); }

bool setFilterThreads(unsigned threads) {
    if (processPoolStarted) return false;
    requestedThreads = threads;
    return true;
}

FilterPoolScope::FilterPoolScope(WorkerPool& pool) : previous_(scopedPool) { scopedPool = &pool; }

FilterPoolScope::~FilterPoolScope() { scopedPool = previous_; }

int bandsFor(int rows, int minRowsPerBand) {
    const WorkerPool& pool = filterPool();
    if (rows <= 1 || pool.threads() == 1) return 1;
    const int least = pool.smallWork() == SmallWork::Split ? 1 : std::max(1, minRowsPerBand);
    return std::max(1, std::min(static_cast<int>(pool.threads()) * kBandsPerThread, rows / least));
}

void runBands(int rows, int bands, const std::function<void(int i, int begin, int end)>& band) {
    if (rows <= 0) return;
    if (bands <= 1) {
        band(0, 0, rows);
        return;
    }
    auto edge = [&](int i) { return static_cast<int>(static_cast<long long>(i) * rows / bands); };
    filterPool().run(bands, [&](int i) { band(i, edge(i), edge(i + 1)); });
}

void parallelRows(int rows, int minRowsPerBand, const std::function<void(int begin, int end)>& band) {
    runBands(rows, bandsFor(rows, minRowsPerBand), [&](int, int begin, int end) { band(begin, end); });
}
