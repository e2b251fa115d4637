/*
 * Keeps pictures in a list ordered by last use, with a hash map from each key to its list node. A
 * successful lookup moves the node to the front, and eviction takes nodes from the back until the
 * byte total fits the budget. One mutex guards the list, the map and the counters, which must
 * change together.
 */
#include "imaging/picture_cache.h"

namespace tphcq {

namespace {

// Bookkeeping of an entry beyond its pixels, so that many small entries (for
// instance pictures known not to decode) still count against the budget.
constexpr std::size_t kEntryOverhead = 256;

std::size_t imageBytes(const cv::Mat& image)
{
    return image.empty() ? 0 : image.total() * image.elemSize();
}

}  // namespace

cv::Mat PictureCache::find(const std::string& key)
{
    cv::Mat image;
    lookup(key, image);
    return image;
}

bool PictureCache::lookup(const std::string& key, cv::Mat& image)
{
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) {
        ++misses_;
        image = cv::Mat();
        return false;
    }
    ++hits_;
    // Splicing relinks the node without copying it, so the iterator held in index_ stays valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    image = it->second->image;
    return true;
}

bool PictureCache::contains(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    return index_.count(key) != 0;
}

void PictureCache::insert(const std::string& key, const cv::Mat& image) { insert(key, image, nullptr, 0); }

void PictureCache::insert(const std::string& key, const cv::Mat& image, std::shared_ptr<const void> owner,
                          std::size_t ownerBytes)
{
    // A 100 x 100 BGRA picture with a 20-byte key and no owner bytes counts 40000 + 20 + 256 =
    // 40276.
    const std::size_t bytes = imageBytes(image) + ownerBytes + key.size() + kEntryOverhead;
    std::lock_guard lock(mutex_);
    // The old entry goes before the size check, so a replacement too large for the budget leaves
    // the key absent.
    if (auto it = index_.find(key); it != index_.end()) {
        used_ -= it->second->bytes;
        lru_.erase(it->second);
        index_.erase(it);
    }
    // An entry larger than the whole budget would only push everything else
    // out and then itself.
    if (bytes > budget_) return;
    lru_.push_front(Entry{key, image, std::move(owner), bytes});
    index_.emplace(key, lru_.begin());
    used_ += bytes;
    evictLocked();
}

void PictureCache::clear()
{
    std::lock_guard lock(mutex_);
    lru_.clear();
    index_.clear();
    used_ = 0;
}

std::size_t PictureCache::bytesUsed() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

void PictureCache::setBudget(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    budget_ = bytes;
    evictLocked();
}

PictureCache::Stats PictureCache::stats() const
{
    std::lock_guard lock(mutex_);
    return Stats{hits_, misses_, decodes_, lru_.size()};
}

void PictureCache::countDecode()
{
    std::lock_guard lock(mutex_);
    ++decodes_;
}

// The caller must hold mutex_; locking it again here would be undefined behaviour.
void PictureCache::evictLocked()
{
    while (used_ > budget_ && !lru_.empty()) {
        const Entry& last = lru_.back();
        used_ -= last.bytes;
        // The map entry goes first because last refers into the node that pop_back destroys.
        index_.erase(last.key);
        lru_.pop_back();
    }
}

}  // namespace tphcq
