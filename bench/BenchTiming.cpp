#include "BenchTiming.h"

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
    return times[times.size() / 2];
}

double medianSeconds(int runs, const std::function<double()>& timedRun) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(timedRun());
    return median(times);
}

MemcpyReference::MemcpyReference(const void* source, size_t bytes)
    : source_(source), bytes_(bytes), target_(new unsigned char[bytes]) {
    std::memset(target_.get(), 0, bytes_);
}

double MemcpyReference::timeOneCopy() {
    const double start = nowSeconds();
    std::memcpy(target_.get(), source_, bytes_);
    return nowSeconds() - start;
}

Comparison compareWithMemcpy(MemcpyReference& reference, int runs, const std::function<double()>& timedRun) {
    std::vector<double> copies;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        copies.push_back(reference.timeOneCopy());
        times.push_back(timedRun());
    }
    return {median(times), median(copies)};
}

void printRateLine(const std::string& label, double megapixels, const Comparison& comparison) {
    std::printf("%-36s %9.1f Mpx/s  memcpy-ratio %.2f\n", label.c_str(), megapixels / comparison.seconds,
                comparison.memcpySeconds / comparison.seconds);
    std::fflush(stdout);
}

void printRateLine(const std::string& label, double megapixels, double literalRate, const Comparison& comparison) {
    std::printf("%-36s %9.1f Mpx/s  literal %6.2f Mpx/s  memcpy-ratio %.2f\n", label.c_str(),
                megapixels / comparison.seconds, literalRate, comparison.memcpySeconds / comparison.seconds);
    std::fflush(stdout);
}
