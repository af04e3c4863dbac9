/*
 * Takes the benchmark's timings and prints its rate lines. compareWithMemcpy drives a round of
 * three timings per run, two of them copies by MemcpyReference into its one target buffer, and
 * reduces each series to its median. printRateLine then turns those medians into a rate and
 * ratios.
 */
#include "BenchTiming.h"

#include "parallel/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

double nowSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    // An even count gives the upper of the two middle values: of 4 times, index 2. An empty vector
    // has no element to return.
    return times[times.size() / 2];
}

double medianSeconds(int runs, const std::function<double()>& timedRun) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(timedRun());
    return median(times);
}

MemcpyReference::MemcpyReference(const void* source, size_t bytes, WorkerPool& pool)
    : source_(source), pool_(pool), bytes_(bytes), target_(new unsigned char[bytes]) {
    // Writing every byte now makes the system supply the pages here and not inside the first timed
    // copy.
    std::memset(target_.get(), 0, bytes_);
}

unsigned MemcpyReference::threads() const { return pool_.threads(); }

double MemcpyReference::timeAllThreadCopy() {
    const int bands = static_cast<int>(pool_.threads());
    // Bands of whole cache lines.
    const size_t lines = bytes_ / 64;
    // Start of band i. With 1000 bytes and 4 bands there are 15 whole lines, so the edges are 0,
    // 192, 448, 704 and 1000; the last band also takes the 40 bytes beyond the whole lines.
    auto edge = [&](int i) {
        return i == bands ? bytes_ : lines * static_cast<size_t>(i) / static_cast<size_t>(bands) * 64;
    };
    const double start = nowSeconds();
    // Bands do not overlap, so they can be copied at the same time without locking.
    pool_.run(bands, [&](int i) {
        const auto* from = static_cast<const unsigned char*>(source_);
        std::memcpy(target_.get() + edge(i), from + edge(i), edge(i + 1) - edge(i));
    });
    return nowSeconds() - start;
}

double MemcpyReference::timeOneCopy() {
    const double start = nowSeconds();
    std::memcpy(target_.get(), source_, bytes_);
    return nowSeconds() - start;
}

Comparison compareWithMemcpy(MemcpyReference& reference, int runs, const std::function<double()>& timedRun) {
    std::vector<double> copies;
    std::vector<double> allCopies;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        copies.push_back(reference.timeOneCopy());
        allCopies.push_back(reference.timeAllThreadCopy());
        times.push_back(timedRun());
    }
    // The order must match Comparison's fields: measured runs, one-thread copy, all-thread copy.
    return {median(times), median(copies), median(allCopies)};
}

void printRateLine(const std::string& label, double megapixels, const Comparison& comparison) {
    std::printf("%-36s %9.1f Mpx/s  memcpy-ratio %.2f  all-thread %.2f\n", label.c_str(),
                megapixels / comparison.seconds, comparison.memcpySeconds / comparison.seconds,
                comparison.allMemcpySeconds / comparison.seconds);
    std::fflush(stdout);
}

void printRateLine(const std::string& label, double megapixels, double literalRate, const Comparison& comparison) {
    std::printf("%-36s %9.1f Mpx/s  literal %6.2f Mpx/s  memcpy-ratio %.2f  all-thread %.2f\n", label.c_str(),
                megapixels / comparison.seconds, literalRate, comparison.memcpySeconds / comparison.seconds,
                comparison.allMemcpySeconds / comparison.seconds);
    std::fflush(stdout);
}
