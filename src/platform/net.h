// HTTP over Qt Network for the update: a text answer and a file download.
// Both block the calling thread (any thread: they run an event loop of
// their own), so a worker can call them without touching the window's loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace tphcq {

struct HttpOutcome {
    bool ok = false;
    int status = 0;     // HTTP status; 0 when no answer came
    std::string body;   // httpGet only
    std::string error;  // why it failed, for a message
};

struct NetLimits {
    // No byte for this long ends the transfer: a server that keeps the
    // connection open without answering must not hold a worker for ever.
    int idleTimeoutMs = 15000;
    std::int64_t maxBytes = 1 << 20;
};

// Set from another thread to stop a transfer (checked about every 50 ms).
using CancelFlag = std::atomic<bool>;

// Bytes done and expected (-1 until the server names a length), for a
// progress bar polled from another thread.
struct TransferProgress {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{-1};
};

// Only a 200 answer counts; its body must stay within maxBytes.
HttpOutcome httpGet(const std::string& url, const NetLimits& limits, const CancelFlag* cancel = nullptr);

// Writes the answer's body to path (created or truncated); on any failure
// the file is removed again.
HttpOutcome downloadToFile(const std::string& url, const std::string& path, const NetLimits& limits,
                           TransferProgress* progress = nullptr, const CancelFlag* cancel = nullptr);

}  // namespace tphcq
