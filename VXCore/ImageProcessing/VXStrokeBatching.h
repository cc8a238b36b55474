#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Platform/Foundation/Clock.h"

// Pointer input arrives far faster than the engine can render; points are handed over in batches
// that span at most a tenth of a second of input, one batch at a time. The mask editor and the
// clone-and-stamp processor share this rule. Dates are seconds on the Foundation clock, which
// tests advance by hand.
namespace VXStrokeBatching {

inline constexpr ns::TimeInterval kBatchWindow = 0.1;

// The date a point entry records on arrival.
inline ns::TimeInterval pointDate() { return ns::now(); }

// Whether a point dated `date` still belongs to the batch that began at `first`. Compared in
// whole nanoseconds so that a point exactly one window later is inside it whatever the start.
inline bool isWithinBatch(ns::TimeInterval first, ns::TimeInterval date) {
    return ns::toNanoseconds(date - first) <= ns::toNanoseconds(kBatchWindow);
}

// Takes the next batch from the front of `pending`: the first entry and every following one
// within the window of it; the first later entry stays for the next batch.
template <typename Entry, typename DateOf>
std::vector<Entry> takeBatch(std::deque<Entry>& pending, DateOf dateOf) {
    std::vector<Entry> batch;
    if (pending.empty()) return batch;
    const ns::TimeInterval first = dateOf(pending.front());
    while (!pending.empty() && isWithinBatch(first, dateOf(pending.front()))) {
        batch.push_back(std::move(pending.front()));
        pending.pop_front();
    }
    return batch;
}

// Everything pending as one batch, regardless of dates (a stroke's end, a settings change).
template <typename Entry>
std::vector<Entry> takeAll(std::deque<Entry>& pending) {
    std::vector<Entry> batch(std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
    pending.clear();
    return batch;
}

}  // namespace VXStrokeBatching
