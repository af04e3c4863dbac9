#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Timing helpers shared by every line of the benchmark: medians of repeated
// runs, the memcpy reference every ratio is taken against, and the line format.

constexpr int kBenchRuns = 7;

// Seconds since an arbitrary start, from a monotonic clock.
double nowSeconds();

// The middle value of a non-empty set of timings.
double median(std::vector<double> times);

// Median of `runs` calls; each call returns the seconds of its own timed part,
// so set-up and clean-up around it stay out of the figure.
double medianSeconds(int runs, const std::function<double()>& timedRun);

class WorkerPool;

// memcpy of a fixed block into a buffer already touched: memory bandwidth
// without page faults, the yardstick for every ratio; on one thread, and in
// one band per thread of `pool` (the filters' pool of the run).
class MemcpyReference {
public:
    MemcpyReference(const void* source, size_t bytes, WorkerPool& pool);
    double timeOneCopy();
    double timeAllThreadCopy();
    size_t bytes() const { return bytes_; }
    unsigned threads() const;

private:
    const void* source_;
    WorkerPool& pool_;
    size_t bytes_;
    std::unique_ptr<unsigned char[]> target_;
};

struct Comparison {
    double seconds;           // median of the measured runs
    double memcpySeconds;     // median of the one-thread memcpy runs taken between them
    double allMemcpySeconds;  // and of the all-thread ones
};

// Alternates memcpy runs with the measured runs, so that both medians come from
// the same stretch of time even when the machine's load drifts.
Comparison compareWithMemcpy(MemcpyReference& reference, int runs, const std::function<double()>& timedRun);

// "<label> <Mpx/s> Mpx/s memcpy-ratio <ratio> all-thread <ratio>": each ratio
// is a memcpy's time for the same bytes (on one thread, on all) over this
// time, so 1.0 means as fast as that copy.
void printRateLine(const std::string& label, double megapixels, const Comparison& comparison);
// The same with the literal reference's rate, in Mpx/s, before the ratio.
void printRateLine(const std::string& label, double megapixels, double literalRate, const Comparison& comparison);
