/*
 * Spreads numbered jobs over short-lived threads and the caller, which all draw the next index
 * from one shared counter. A job that throws does not stop the others; the first exception caught
 * is rethrown after the joins.
 */
#include "geometry/BuildThreads.h"

#include "foundation/Team.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Orvex {

void RunOnThreads(std::size_t jobs, std::size_t threads, const std::function<void(std::size_t)>& job)
{
    const std::size_t wanted = threads != 0 ? threads : static_cast<std::size_t>(GetProcessorCount());
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t j; (j = next.fetch_add(1)) < jobs;) {
            try {
                job(j);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // The caller works too: 3 jobs with 8 threads wanted start 2 helpers, and 0 jobs start none
    // instead of wrapping below zero.
    const std::size_t helperCount = std::min(wanted, jobs) > 0 ? std::min(wanted, jobs) - 1 : 0;
    helpers.reserve(helperCount);
    for (std::size_t k = 0; k < helperCount; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads already started and this one share the jobs
        }
    }
    work();
    // Helpers hold references to this frame's locals, so they must end before it does.
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Orvex
