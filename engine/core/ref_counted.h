// Intrusive reference counting: the root every shared engine object derives
// from, and the handle that keeps one reference for a scope or a member.
#pragma once

#include "engine/core/types.h"

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace kyr {

// Shared objects derive from this class virtually (`public virtual
// RefCounted`), so an object that implements several interfaces still has a
// single count whichever interface it is held through. A new object starts
// with one reference: the creator's, handed on to whoever asked for it.
//
// The count is a plain integer: objects shared with another thread must be
// guarded by the caller's own lock.
class RefCounted {
public:
    void grab() const { ++refCount_; }

    // Releases one reference; the last one deletes the object. Returns true
    // when the object was deleted.
    bool drop() const {
        assert(refCount_ > 0 && "drop() on an object without references");
        if (--refCount_ == 0) {
            delete this;
            return true;
        }
        return false;
    }

    [[nodiscard]] s32 getReferenceCount() const { return refCount_; }

protected:
    RefCounted() = default;
    // A copy is a new object: it starts with its creator's single reference
    // rather than inheriting the holders of the original.
    RefCounted(const RefCounted&) {}
    RefCounted& operator=(const RefCounted&) { return *this; }

    // Protected so that nothing deletes a shared object behind its holders'
    // backs; the last drop() deletes through this virtual destructor.
    virtual ~RefCounted() = default;

private:
    mutable s32 refCount_ = 1;
};

// Holds one reference to a RefCounted object (or nothing).
//
// A raw pointer never turns into a handle implicitly, because a raw pointer
// does not say whether it carries a reference: `attach`/`adopt` take over a
// reference the caller owns (the usual way to keep a freshly created
// object), `share` adds a reference to an object someone else owns.
template <class T>
class RefHandle {
public:
    RefHandle() = default;
    RefHandle(std::nullptr_t) {}

    RefHandle(const RefHandle& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->grab();
    }
    RefHandle(RefHandle&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefHandle(const RefHandle<U>& other) : ptr_(other.get()) {
        if (ptr_) ptr_->grab();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefHandle(RefHandle<U>&& other) noexcept : ptr_(other.detach()) {}

    ~RefHandle() {
        if (ptr_) ptr_->drop();
    }

    // Takes over the reference the caller owns.
    [[nodiscard]] static RefHandle adopt(T* p) {
        RefHandle h;
        h.ptr_ = p;
        return h;
    }
    // Adds a reference of its own to an object the caller merely points at.
    [[nodiscard]] static RefHandle share(T* p) {
        if (p) p->grab();
        return adopt(p);
    }

    RefHandle& operator=(const RefHandle& other) {
        reset(other.ptr_);
        return *this;
    }
    RefHandle& operator=(RefHandle&& other) noexcept {
        if (this != &other) {
            // The reference moves over with the pointer; the old one is ours
            // to drop (even when both held the same object).
            T* old = ptr_;
            ptr_ = other.ptr_;
            other.ptr_ = nullptr;
            if (old) old->drop();
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefHandle& operator=(const RefHandle<U>& other) {
        reset(other.get());
        return *this;
    }
    RefHandle& operator=(std::nullptr_t) {
        reset(nullptr);
        return *this;
    }
    // Assigning a raw pointer would hide whether it carries a reference.
    RefHandle& operator=(T*) = delete;

    // Stores p without adding a reference, taking over one the caller owns.
    // The previously held object is dropped.
    void attach(T* p) {
        T* old = ptr_;
        ptr_ = p;
        if (old) old->drop();
    }

    // Gives up the held reference to the caller without dropping it: the way
    // to hand a new object out with one reference.
    [[nodiscard]] T* detach() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }

    // Holds p with a reference of its own (none when p is null). The new
    // object gains its reference before the old one is dropped: the old
    // object may be what keeps p alive (p a child of old, say).
    void reset(T* p = nullptr) {
        if (p == ptr_) return;
        if (p) p->grab();
        T* old = ptr_;
        ptr_ = p;
        if (old) old->drop();
    }

    [[nodiscard]] T* get() const { return ptr_; }
    T* operator->() const {
        assert(ptr_);
        return ptr_;
    }
    T& operator*() const {
        assert(ptr_);
        return *ptr_;
    }
    explicit operator bool() const { return ptr_ != nullptr; }

    template <class U>
    bool operator==(const RefHandle<U>& other) const { return ptr_ == other.get(); }
    bool operator==(const T* p) const { return ptr_ == p; }
    bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }

private:
    T* ptr_ = nullptr;
};

// Creates an object and keeps its creation reference in a handle.
template <class T, class... Args>
[[nodiscard]] RefHandle<T> makeRef(Args&&... args) {
    return RefHandle<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace kyr
