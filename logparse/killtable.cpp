// The kill table of one parsing pass (tableau): one KillEntry per accepted kill line or objective line, in file order.
#include "logparse/killtable.h"

#include <algorithm>
#include <cstring>

namespace hm {

namespace {
constexpr size_t kChunkBytes = 64 * 1024;
}

size_t TextPool::Hash::operator()(std::string_view s) const noexcept {
    // FNV-1a: the texts are short (names, weapons, GUIDs), where it beats the general-purpose hash.
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return static_cast<size_t>(h ^ (h >> 32));
}

TextPool::TextPool() {
    texts_.push_back(std::string_view());
    index_.emplace(std::string_view(), kEmptyText);
}

std::string_view TextPool::Store(std::string_view s) {
    if (s.size() > kChunkBytes / 4) {   // a long text gets a block of its own
        chunks_.insert(chunks_.begin(), std::unique_ptr<char[]>(new char[s.size()]));
        std::memcpy(chunks_.front().get(), s.data(), s.size());
        return std::string_view(chunks_.front().get(), s.size());
    }
    if (chunks_.empty() || chunkUsed_ + s.size() > chunkSize_) {
        chunks_.push_back(std::unique_ptr<char[]>(new char[kChunkBytes]));
        chunkUsed_ = 0;
        chunkSize_ = kChunkBytes;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    std::memcpy(at, s.data(), s.size());
    chunkUsed_ += s.size();
    return std::string_view(at, s.size());
}

TextId TextPool::Intern(std::string_view s) {
    auto it = index_.find(s);
    if (it != index_.end()) return it->second;
    std::string_view stored = Store(s);
    TextId id = static_cast<TextId>(texts_.size());
    texts_.push_back(stored);
    index_.emplace(stored, id);
    return id;
}

TextId TextPool::Find(std::string_view s) const {
    auto it = index_.find(s);
    return it == index_.end() ? kNoId : it->second;
}

} // namespace hm
