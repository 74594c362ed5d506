// A growing array of plain records with a bound on the memory it takes: it is held in chunks, and once it is
// given a folder to spill into and outgrows its budget of chunks, the chunks least recently used go to an unnamed
// file in that folder and come back when they are reached again. Used by the tables a parsing pass builds, which
// grow with the log: a pass over a log of any size then keeps a fixed amount of them in memory.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace hm {

// An unnamed file in a folder (it has no name in the folder, and goes with its last handle, also when the
// program is killed). Failures throw std::runtime_error naming the folder.
class SpillFile {
public:
    explicit SpillFile(const std::string& folder);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;
    void Write(uint64_t offset, const void* data, size_t bytes);
    void Read(uint64_t offset, void* data, size_t bytes) const;

private:
    std::string folder_;
    int fd_ = -1;
};

// The size of a chunk and the chunks an array keeps in memory, for the arrays created from then on (tests make
// them small, to spill a small log).
struct SpillLimits {
    size_t chunkBytes = size_t(4) << 20;
    size_t memoryChunks = 8;
};
SpillLimits CurrentSpillLimits();
void SetSpillLimits(const SpillLimits& limits);

// Memory for a chunk (throws std::bad_alloc), in huge pages where the system gives them: a chunk is filled
// front to back right after it is made, and a page fault per 2 MB rather than per 4 KB is what filling costs.
// Chunks of 2 MB and more are made ready ahead on a thread of their own once an array of that chunk size exists,
// and are mapped on their own, outside the allocator's pools: a chunk freed goes back to the system at once.
void* NewSpillChunk(size_t bytes);
void FreeSpillChunk(void* p, size_t bytes);   // bytes: as asked of NewSpillChunk
// Asks for chunks of this size to be made ready ahead (an array does when it is created).
void PrimeSpillChunks(size_t bytes);

template <class T>
class SpillArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are written to the spill file and read back byte for byte");

public:
    SpillArray() {
        const SpillLimits limits = CurrentSpillLimits();
        const size_t records = std::max<size_t>(limits.chunkBytes / sizeof(T), 1);
        shift_ = static_cast<unsigned>(std::bit_width(records) - 1);   // a power of two, at most the chunk size
        mask_ = (size_t(1) << shift_) - 1;
        budget_ = std::max<size_t>(limits.memoryChunks, 2);   // the chunk being filled and one other
        PrimeSpillChunks(ChunkRecords() * sizeof(T));
    }
    SpillArray(SpillArray&&) noexcept = default;
    SpillArray& operator=(SpillArray&&) noexcept = default;

    // From now on chunks beyond the budget go to a file in the folder (created when first needed). Without a
    // folder every chunk stays in memory.
    void SpillTo(std::string folder) { folder_ = std::move(folder); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void push_back(const T& v) {
        if ((size_ & mask_) == 0) AddChunk();
        chunks_.back()[size_ & mask_] = v;
        ++size_;
    }

    // A reference stays valid until a record of a chunk that is not in memory is reached; the last chunk (the one
    // push_back fills) always stays in memory.
    T& operator[](size_t i) { return Chunk(i >> shift_, true)[i & mask_]; }
    const T& operator[](size_t i) const { return Chunk(i >> shift_, false)[i & mask_]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void clear() {
        chunks_.clear();
        state_.clear();
        resident_.clear();
        size_ = 0;
    }

    template <class A, class R>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = R;
        Iter() = default;
        Iter(A* a, size_t i) : a_(a), i_(i) {}
        R operator*() const { return (*a_)[i_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iter& o) const { return i_ == o.i_; }

    private:
        A* a_ = nullptr;
        size_t i_ = 0;
    };
    using iterator = Iter<SpillArray, T&>;
    using const_iterator = Iter<const SpillArray, const T&>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    struct ChunkState {
        uint64_t lastUse = 0;
        bool stored = false;   // the file holds a copy
        bool dirty = false;    // changed since that copy
    };

    // A chunk is raw memory: every record in it is written (by push_back or a read from the file) before it is read,
    // so nothing is constructed in advance.
    struct FreeChunk {
        size_t bytes = 0;
        void operator()(T* p) const { FreeSpillChunk(p, bytes); }
    };
    using ChunkPtr = std::unique_ptr<T[], FreeChunk>;
    ChunkPtr NewChunk() const {
        const size_t bytes = ChunkRecords() * sizeof(T);
        return ChunkPtr(static_cast<T*>(NewSpillChunk(bytes)), FreeChunk{bytes});
    }

    size_t ChunkRecords() const { return mask_ + 1; }
    uint64_t Offset(size_t c) const { return static_cast<uint64_t>(c) * ChunkRecords() * sizeof(T); }

    T* Chunk(size_t c, bool write) const {
        T* p = chunks_[c].get();
        if (!p) p = Load(c);
        if (file_) {
            ChunkState& s = state_[c];
            s.lastUse = ++clock_;
            s.dirty = s.dirty || write;
        }
        return p;
    }

    void AddChunk() {
        MakeRoom();
        chunks_.push_back(NewChunk());
        state_.push_back({++clock_, false, true});
        resident_.push_back(chunks_.size() - 1);
    }

    T* Load(size_t c) const {
        MakeRoom();
        ChunkPtr chunk = NewChunk();
        file_->Read(Offset(c), chunk.get(), ChunkRecords() * sizeof(T));
        chunks_[c] = std::move(chunk);
        state_[c].dirty = false;
        resident_.push_back(c);
        return chunks_[c].get();
    }

    // Frees a place in the budget for one more chunk: the least recently used chunk other than the last goes to
    // the file (written only when the file has no copy of it as it is).
    void MakeRoom() const {
        if (folder_.empty() || resident_.size() < budget_) return;
        if (!file_) file_ = std::make_unique<SpillFile>(folder_);
        const size_t last = chunks_.size() - 1;
        size_t victim = resident_.size();
        for (size_t k = 0; k < resident_.size(); ++k)
            if (resident_[k] != last &&
                (victim == resident_.size() || state_[resident_[k]].lastUse < state_[resident_[victim]].lastUse))
                victim = k;
        const size_t c = resident_[victim];
        ChunkState& s = state_[c];
        if (!s.stored || s.dirty) file_->Write(Offset(c), chunks_[c].get(), ChunkRecords() * sizeof(T));
        s.stored = true;
        s.dirty = false;
        chunks_[c].reset();
        resident_[victim] = resident_.back();
        resident_.pop_back();
    }

    unsigned shift_ = 0;
    size_t mask_ = 0, budget_ = 2, size_ = 0;
    std::string folder_;
    // What a read can change: which chunks are in memory, and the file they are read back from.
    mutable std::vector<ChunkPtr> chunks_;   // null where the chunk is in the file only
    mutable std::vector<ChunkState> state_;
    mutable std::vector<size_t> resident_;               // the chunks in memory
    mutable std::unique_ptr<SpillFile> file_;
    mutable uint64_t clock_ = 0;
};

} // namespace hm
