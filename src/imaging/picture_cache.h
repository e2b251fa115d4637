// Decoded and prepared pictures, kept so that rendering a frame never decodes
// or adjusts a picture whose bytes and adjustments are unchanged. Bounded by a
// memory budget; least recently used entries go first.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tphcq {

class PictureCache {
public:
    explicit PictureCache(std::size_t budgetBytes = 512u << 20) : budget_(budgetBytes) {}

    // The cached image for key, or an empty Mat. Cached images are shared and
    // must not be written to.
    cv::Mat find(const std::string& key);
    void insert(const std::string& key, const cv::Mat& image);
    void clear();

    // Like find, but tells a cached empty image (a picture known not to
    // decode) apart from a miss.
    bool lookup(const std::string& key, cv::Mat& image);
    // Like insert; the entry also keeps `owner` alive (the buffer its key
    // names by address), counted as ownerBytes against the budget.
    void insert(const std::string& key, const cv::Mat& image, std::shared_ptr<const void> owner,
                std::size_t ownerBytes);

    // Whether the key has an entry; counts neither a hit nor a miss.
    bool contains(const std::string& key) const;

    std::size_t bytesUsed() const;
    std::size_t budget() const { return budget_; }
    void setBudget(std::size_t bytes);

    struct Stats {
        std::size_t hits = 0;
        std::size_t misses = 0;
        std::size_t decodes = 0;  // pictures decoded by the preparation
        std::size_t entries = 0;
    };
    Stats stats() const;
    void countDecode();

private:
    void evictLocked();

    struct Entry {
        std::string key;
        cv::Mat image;
        std::shared_ptr<const void> owner;
        std::size_t bytes;
    };
    mutable std::mutex mutex_;
    std::list<Entry> lru_;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::size_t used_ = 0;
    std::size_t budget_;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
    std::size_t decodes_ = 0;
};

}  // namespace tphcq
