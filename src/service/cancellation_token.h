#pragma once

#include <atomic>

namespace ardvion::service {

// Shared (through std::shared_ptr) between the side that abandons an attempt
// and the worker that runs it: the worker's transfer stops when it sees the
// flag, and the abandoning side checks it before letting a result through.
class CancellationToken {
public:
    void Cancel() noexcept { m_cancelled.store(true, std::memory_order_release); }
    bool IsCancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled{false};
};

}  // namespace ardvion::service
