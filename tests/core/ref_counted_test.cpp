// Intrusive reference counting and the handle that holds one reference.
#include "engine/core/ref_counted.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace kyr {
namespace {

// Counts its own destruction, so tests see exactly when the last drop lands.
class Probe : public virtual RefCounted {
public:
    // The counter belongs to the test and must outlive the probe, because the destructor writes
    // through this pointer. A copied probe copies the pointer and so reports to the same counter.
    explicit Probe(int* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { ++*destroyed_; }
    // Lets one probe own another: destroying the parent also releases this reference.
    RefHandle<Probe> child;

private:
    int* destroyed_;
};

class Readable : public virtual RefCounted {
public:
    virtual int read() const = 0;
};
class Writable : public virtual RefCounted {
public:
    virtual void write(int) = 0;
};
// Both bases inherit RefCounted virtually, so an object of this type has a single count. Without
// that, each base would carry its own and getReferenceCount() would be ambiguous here.
class Both : public Readable, public Writable {
public:
    explicit Both(int* destroyed) : destroyed_(destroyed) {}
    ~Both() override { ++*destroyed_; }
    int read() const override { return value_; }
    void write(int v) override { value_ = v; }

private:
    int value_ = 0;
    int* destroyed_;
};

// A raw pointer does not say whether it carries a reference, so it never
// becomes a handle silently.
static_assert(!std::is_convertible_v<Probe*, RefHandle<Probe>>);
// Assignment is barred as well, so a caller has to name what happens to the reference: adopt and
// attach take it over, share and reset add one.
static_assert(!std::is_assignable_v<RefHandle<Probe>&, Probe*>);
static_assert(std::is_convertible_v<RefHandle<Both>, RefHandle<Readable>>);
// Handles convert towards the base only.
static_assert(!std::is_convertible_v<RefHandle<Readable>, RefHandle<Both>>);

TEST(RefCounted, StartsWithTheCreatorsReferenceAndDeletesOnLastDrop) {
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    EXPECT_EQ(p->getReferenceCount(), 1);
    p->grab();
    EXPECT_EQ(p->getReferenceCount(), 2);
    // The result of drop() tells whether this call deleted the object. After the true below, p
    // dangles and must not be read.
    EXPECT_FALSE(p->drop());
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(p->drop());
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCounted, OneCountWhicheverInterfaceHoldsIt) {
    int destroyed = 0;
    RefHandle<Both> both = makeRef<Both>(&destroyed);
    RefHandle<Readable> reader = both;
    RefHandle<Writable> writer = both;
    EXPECT_EQ(both->getReferenceCount(), 3);
    writer->write(7);
    EXPECT_EQ(reader->read(), 7);
    both = nullptr;
    reader = nullptr;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(writer->getReferenceCount(), 1);
    // The last reference goes through a base interface, yet ~Both has to run, which relies on the
    // virtual destructor.
    writer = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCounted, ACopiedObjectStartsWithItsOwnSingleReference) {
    int destroyed = 0;
    RefHandle<Probe> original = makeRef<Probe>(&destroyed);
    RefHandle<Probe> second = original;
    // The source has a count of 2 at this point. Copying that number along would leave the new
    // object with a reference nobody drops, so it must start at 1.
    RefHandle<Probe> copy = RefHandle<Probe>::adopt(new Probe(*original));
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(original->getReferenceCount(), 2);
}

TEST(RefHandle, CountsThroughEachOperation) {
    int destroyed = 0;
    RefHandle<Probe> a = RefHandle<Probe>::adopt(new Probe(&destroyed));
    Probe* object = a.get();
    struct Step {
        const char* what;
        // Steps run in order on the same two handles, so each expected count builds on the step
        // before it.
        void (*apply)(RefHandle<Probe>& a, RefHandle<Probe>& b);
        s32 expectedCount;
    } steps[] = {
        {"adopt takes over the creation reference", [](RefHandle<Probe>&, RefHandle<Probe>&) {}, 1},
        {"copy adds one", [](RefHandle<Probe>& a, RefHandle<Probe>& b) { b = a; }, 2},
        {"self assignment changes nothing",
         [](RefHandle<Probe>& a, RefHandle<Probe>&) {
             RefHandle<Probe>& alias = a;
             a = alias;
         },
         2},
        {"assigning the same object changes nothing", [](RefHandle<Probe>& a, RefHandle<Probe>& b) { a = b; }, 2},
        {"move transfers without counting",
         [](RefHandle<Probe>&, RefHandle<Probe>& b) {
             RefHandle<Probe> moved = std::move(b);
             b = std::move(moved);
         },
         2},
        {"moving the same object in drops the duplicate", [](RefHandle<Probe>& a, RefHandle<Probe>& b) { a = std::move(b); }, 1},
        {"share adds one", [](RefHandle<Probe>& a, RefHandle<Probe>& b) { b = RefHandle<Probe>::share(a.get()); }, 2},
        {"null drops one", [](RefHandle<Probe>&, RefHandle<Probe>& b) { b = nullptr; }, 1},
    };
    RefHandle<Probe> b;
    for (const Step& s : steps) {
        s.apply(a, b);
        EXPECT_EQ(object->getReferenceCount(), s.expectedCount) << s.what;
        EXPECT_EQ(destroyed, 0) << s.what;
    }
    // The final step emptied b, which leaves a with the only reference, and clearing it destroys
    // the probe.
    EXPECT_FALSE(b);
    a = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(RefHandle, AssignmentDropsTheOldObjectAndHoldsTheNew) {
    int destroyedFirst = 0;
    int destroyedSecond = 0;
    RefHandle<Probe> h = makeRef<Probe>(&destroyedFirst);
    RefHandle<Probe> other = makeRef<Probe>(&destroyedSecond);
    h = other;
    EXPECT_EQ(destroyedFirst, 1);
    EXPECT_EQ(other->getReferenceCount(), 2);
    EXPECT_EQ(h, other);

    // attach stores without adding, dropping what was held.
    h.attach(new Probe(&destroyedFirst));
    EXPECT_EQ(other->getReferenceCount(), 1);
    EXPECT_EQ(h->getReferenceCount(), 1);
    // The newly attached probe reports to the same counter, so 1 still means that only the first
    // object has gone.
    EXPECT_EQ(destroyedFirst, 1);
}

TEST(RefHandle, AssigningFromAHandleTheOldObjectOwnsKeepsTheTargetAlive) {
    // The handle holds the only reference to the parent, and the new value is
    // the parent's own member: the child must gain its reference before the
    // parent (and with it the source handle) goes away.
    int destroyed = 0;
    RefHandle<Probe> h = makeRef<Probe>(&destroyed);
    h->child = makeRef<Probe>(&destroyed);
    Probe* child = h->child.get();
    // The child goes from 1 to 2 as h takes it, then back to 1 when the dying parent releases its
    // member. Dropping the parent first would delete the child before h could hold it.
    h = h->child;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(h.get(), child);
    EXPECT_EQ(h->getReferenceCount(), 1);

    h->child = makeRef<Probe>(&destroyed);
    Probe* grandchild = h->child.get();
    // The same hazard through a raw pointer: reset adds its own reference before the old object
    // goes. Storing it without adding one, as attach does, would leave h dangling once the parent
    // released its child.
    h.reset(h->child.get());
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(h.get(), grandchild);
    EXPECT_EQ(h->getReferenceCount(), 1);
}

TEST(RefHandle, DetachHandsTheReferenceToTheCaller) {
    int destroyed = 0;
    RefHandle<Probe> h = makeRef<Probe>(&destroyed);
    // detach empties the handle without dropping, so the caller now owes the drop made below.
    Probe* raw = h.detach();
    EXPECT_FALSE(h);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(raw->getReferenceCount(), 1);
    EXPECT_TRUE(raw->drop());
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace kyr
