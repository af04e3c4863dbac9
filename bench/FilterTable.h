#pragma once

#include <SDL.h>

#include <vector>

// One row per filter the benchmark measures. A new filter is one more
// filterRow<ItsClass>("ItsClass") in FilterTable.cpp.
struct FilterBenchRow {
    const char* name;
    // The filter's apply exactly as a key command calls it (fresh output surface).
    SDL_Surface* (*applyFresh)(const SDL_Surface* source);
    // The same apply writing into `ready`, an output surface already touched, so
    // that only the filter's own loop is timed.
    SDL_Surface* (*applyInto)(const SDL_Surface* source, SDL_Surface* ready);
};

template <class F>
SDL_Surface* applyFresh(const SDL_Surface* source) {
    F filter;
    return filter.apply(source);
}

// The filter with createSurface handing out a prepared surface instead of a new one.
template <class F>
class IntoReadyOutput : public F {
public:
    explicit IntoReadyOutput(SDL_Surface* ready) : ready_(ready) {}
    SDL_Surface* createSurface(int, int) override { return ready_; }

private:
    SDL_Surface* ready_;
};

template <class F>
SDL_Surface* applyInto(const SDL_Surface* source, SDL_Surface* ready) {
    IntoReadyOutput<F> filter(ready);
    return filter.apply(source);
}

template <class F>
FilterBenchRow filterRow(const char* name) {
    return {name, applyFresh<F>, applyInto<F>};
}

const std::vector<FilterBenchRow>& filterTable();
