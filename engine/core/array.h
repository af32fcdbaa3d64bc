// The engine's growable contiguous array. It remembers whether its elements
// are known to be in ascending order, so that repeated lookups sort once.
#pragma once

#include "engine/core/types.h"

#include <functional>
#include <memory>
#include <new>
#include <utility>

namespace kyr {

template <class T>
class array {
public:
    array() = default;

    array(const array& other) { copyFrom(other); }

    ~array() { clear(); }

    array& operator=(const array& other) {
        if (this == &other) {
            return *this;
        }
        clear();
        copyFrom(other);
        return *this;
    }

    // Inserts a copy of element before position index (index == size() appends).
    void insert(const T& element, u32 index) {
        if (used + 1 > allocated) {
            // The element may live in the block that is about to be freed.
            const T copy(element);
            const u32 grow = allocated < kSmallCapacity      ? kSmallGrowth
                             : allocated < kProportionalLimit ? used
                                                              : used / 4;
            reallocate(used + 1 + grow);
            insertAt(copy, index);
            return;
        }
        if (index < used && pointsIntoBlock(&element)) {
            // Shifting would overwrite the referenced element before it is stored.
            const T copy(element);
            insertAt(copy, index);
            return;
        }
        insertAt(element, index);
    }

    void push_back(const T& element) { insert(element, used); }

    void erase(u32 index) {
        for (u32 i = index + 1; i < used; ++i) {
            data[i - 1] = data[i];
        }
        --used;
        std::destroy_at(data + used);
    }

    // Removes the first element equal to value; nothing happens when there is none.
    void remove(const T& value) {
        for (u32 i = 0; i < used; ++i) {
            if (data[i] == value) {
                erase(i);
                return;
            }
        }
    }

    void clear() {
        if (owned) {
            std::destroy_n(data, used);
            alloc.deallocate(data, allocated);
            owned = false;
        }
        data = nullptr;
        used = 0;
        allocated = 0;
        sorted = true;
    }

    // Takes a block of exactly newSize elements; elements beyond it are dropped.
    void reallocate(u32 newSize) {
        T* block = newSize ? alloc.allocate(newSize) : nullptr;
        const u32 keep = used < newSize ? used : newSize;
        std::uninitialized_copy_n(data, keep, block);
        if (owned) {
            std::destroy_n(data, used);
            alloc.deallocate(data, allocated);
        }
        data = block;
        allocated = newSize;
        owned = true;
        used = keep;
    }

    // Heap sort on a 1-based heap. Callers rely on the exact order it leaves
    // equal elements in, so the steps must not be replaced by another sort.
    void sort() {
        if (sorted || used <= 1) {
            return;
        }
        for (u32 i = (used - 1) / 2 + 1; i-- > 0;) {
            sink(i + 1, used);
        }
        for (u32 i = used; i-- > 0;) {
            swapAt(0, i);
            sink(1, i);
        }
        sorted = true;
    }

    // Index of an element equal to element, or -1. Sorts first.
    s32 binarySearch(const T& element) {
        sort();
        return binarySearch(element, 0, static_cast<s32>(used) - 1);
    }

    // Searches positions left..right without sorting.
    s32 binarySearch(const T& element, s32 left, s32 right) const {
        if (used == 0 || left > right) {
            return -1;
        }
        s32 m;
        do {
            m = (left + right) >> 1;
            if (element < data[m]) {
                right = m - 1;
            } else {
                left = m + 1;
            }
        } while ((element < data[m] || data[m] < element) && left <= right);
        if (!(element < data[m]) && !(data[m] < element)) {
            return m;
        }
        return -1;
    }

    T& operator[](u32 index) { return data[index]; }
    const T& operator[](u32 index) const { return data[index]; }

    u32 size() const { return used; }
    bool empty() const { return used == 0; }
    u32 allocatedSize() const { return allocated; }
    bool isSorted() const { return sorted; }
    bool isOwned() const { return owned; }

    T* pointer() { return data; }
    const T* pointer() const { return data; }

    T* begin() { return data; }
    T* end() { return data + used; }
    const T* begin() const { return data; }
    const T* end() const { return data + used; }

private:
    // Growth: a fixed step for small arrays, doubling up to a limit, then a quarter.
    static constexpr u32 kSmallCapacity = 5;
    static constexpr u32 kSmallGrowth = 5;
    static constexpr u32 kProportionalLimit = 500;

    void copyFrom(const array& other) {
        if (other.allocated != 0) {
            data = alloc.allocate(other.allocated);
            owned = true;
            std::uninitialized_copy_n(other.data, other.used, data);
        }
        used = other.used;
        allocated = other.allocated;
        sorted = other.sorted;
    }

    // Requires room for one more element; element must not be moved by the shift.
    void insertAt(const T& element, u32 index) {
        if (index == used) {
            std::construct_at(data + used, element);
        } else {
            std::construct_at(data + used, data[used - 1]);
            for (u32 i = used - 1; i > index; --i) {
                data[i] = data[i - 1];
            }
            data[index] = element;
        }
        ++used;
        sorted = false;
    }

    bool pointsIntoBlock(const T* p) const {
        const std::less<const T*> before;
        return !before(p, data) && before(p, data + used);
    }

    void swapAt(u32 a, u32 b) {
        using std::swap;
        swap(data[a], data[b]);
    }

    // Lets the element at 1-based position k sink within a heap of heapSize.
    void sink(u32 k, u32 heapSize) {
        while (2 * k <= heapSize) {
            u32 child = 2 * k;
            if (child + 1 <= heapSize && data[child - 1] < data[child]) {
                ++child;
            }
            if (!(data[k - 1] < data[child - 1])) {
                return;
            }
            swapAt(k - 1, child - 1);
            k = child;
        }
    }

    T* data = nullptr;
    u32 allocated = 0;
    u32 used = 0;
    [[no_unique_address]] std::allocator<T> alloc;
    bool owned = false;
    bool sorted = true;
};

}  // namespace kyr
