#pragma once

// Single-threaded signals and slots.
//
// A signal is a member of the object that announces something; a slot is a
// member function of a receiver bound together with the receiver. Receivers
// derive from QWKSignals::Trackable, which cuts the receiver's connections
// when it is destroyed, so either side may die first. Emission calls every
// slot synchronously, in connection order, on the emitting thread.
//
// Emission takes no lock and, for signatures of plain values, allocates
// nothing, so such signals may be emitted on the audio thread. connect()
// allocates and belongs on the message thread.
//
// While a signal is being emitted its slot nodes are never freed: a slot may
// disconnect itself, destroy its own receiver or another receiver, connect
// further slots, emit the same signal again, or even destroy the signal
// itself. Nodes cut during an emission are skipped and only unlinked and
// freed once the outermost emission has finished. A slot connected during an
// emission is called in that same emission, after all earlier slots.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace QWKSignals
{

// Stands for the N-th argument of an emission in a bound slot, as the
// standard placeholder N does.
template <int N>
struct ArgPlaceholder
{};

} // namespace QWKSignals

template <int N>
struct std::is_placeholder<QWKSignals::ArgPlaceholder<N>> : std::integral_constant<int, N>
{};

namespace QWKSignals
{

class Trackable;

namespace Lib
{

// Handle of one connection, seen by the receiver.
class ConnectionBase
{
public:
    virtual ~ConnectionBase() = default;
    virtual void disconnect() = 0;
};

// Slots return nothing and emission returns nothing.
template <typename Result>
struct CollectorDefault
{};

template <typename Collector, typename Signature>
class CollectorInvocation
{};

// The circular list of a signal's slots: a sentinel node plus the slots in
// connection order. It outlives its signal while an emission of that signal
// is still running.
template <typename Signature>
class SlotRing
{
public:
    struct SlotNode
    {
        SlotNode* next = nullptr;
        SlotNode* prev = nullptr;
        std::function<Signature> slot;
        bool cut = false;
    };

    SlotRing() { sentinel.next = sentinel.prev = &sentinel; }

    SlotRing (const SlotRing&) = delete;
    SlotRing& operator= (const SlotRing&) = delete;

    ~SlotRing()
    {
        for (SlotNode* n = sentinel.next; n != &sentinel;)
        {
            SlotNode* next = n->next;
            delete n;
            n = next;
        }
    }

    // Appends a slot as the last one; it is reached by an emission already
    // under way because the walk stops only on returning to the sentinel.
    SlotNode* append (std::function<Signature>&& slot)
    {
        auto* node = new SlotNode;
        node->slot = std::move (slot);
        node->prev = sentinel.prev;
        node->next = &sentinel;
        sentinel.prev->next = node;
        sentinel.prev = node;
        return node;
    }

    void cut (SlotNode* node)
    {
        if (node->cut) return;

        node->cut = true;

        if (emitDepth > 0)
            sweepPending = true; // the emission may be inside this very slot
        else
            unlinkAndFree (node);
    }

    // The owning signal is going away: every slot is cut. Returns true when
    // the caller must delete the ring now; otherwise the emission that is
    // still running deletes it when it ends.
    bool orphan()
    {
        for (SlotNode* n = sentinel.next; n != &sentinel; n = n->next)
            n->cut = true;

        if (emitDepth > 0)
        {
            orphaned = true;
            return false;
        }

        return true;
    }

    template <typename... Args>
    static void emit (SlotRing* ring, Args&&... args)
    {
        // Only the ring is used from here on: a slot may destroy the signal.
        struct Scope
        {
            SlotRing* r;
            explicit Scope (SlotRing* ring) : r (ring) { ++r->emitDepth; }
            ~Scope()
            {
                if (--r->emitDepth > 0) return;

                if (r->orphaned)
                    delete r;
                else if (r->sweepPending)
                    r->sweep();
            }
        } scope (ring);

        for (SlotNode* n = ring->sentinel.next; n != &ring->sentinel; n = n->next)
            if (! n->cut) n->slot (args...);
    }

private:
    void unlinkAndFree (SlotNode* node)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        delete node;
    }

    void sweep()
    {
        sweepPending = false;

        for (SlotNode* n = sentinel.next; n != &sentinel;)
        {
            SlotNode* next = n->next;
            if (n->cut) unlinkAndFree (n);
            n = next;
        }
    }

    SlotNode sentinel;
    int emitDepth = 0;
    bool sweepPending = false;
    bool orphaned = false;
};

template <typename Signature, typename Collector>
class Connection final : public ConnectionBase
{
public:
    using Ring = SlotRing<Signature>;

    Connection (Ring** ringField, typename Ring::SlotNode* slotNode) : ring (ringField), node (slotNode) {}
    ~Connection() override { disconnect(); }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    void disconnect() override
    {
        if (ring == nullptr) return;

        if (*ring != nullptr) (*ring)->cut (node);

        ring = nullptr;
    }

private:
    Ring** ring;
    typename Ring::SlotNode* node;
};

template <typename Signature, typename Collector>
class ProtoSignal;

template <typename Result, typename... Args, typename Collector>
class ProtoSignal<Result (Args...), Collector> : private CollectorInvocation<Collector, Result (Args...)>
{
    static_assert (std::is_void_v<Result>, "slots return nothing");

public:
    using Ring = SlotRing<void (Args...)>;

    ProtoSignal() = default;
    ProtoSignal (const ProtoSignal&) = delete;
    ProtoSignal& operator= (const ProtoSignal&) = delete;

    ~ProtoSignal()
    {
        if (ring != nullptr && ring->orphan()) delete ring;
    }

    // Calls every slot with the arguments as the signature declares them.
    void emit (Args... args) const
    {
        if (ring != nullptr) Ring::emit (ring, args...);
    }

protected:
    Ring* ring = nullptr;
};

} // namespace Lib

template <typename Signature, typename Collector = Lib::CollectorDefault<void>>
class Signal;

// Base of every receiver: remembers its connections and cuts them when the
// receiver is destroyed. Runs as a base-class destructor, so a receiver's
// connections stay live until its own members are gone.
class Trackable
{
public:
    Trackable() = default;

    // A copy is a new receiver with no connections of its own.
    Trackable (const Trackable&) noexcept {}
    Trackable& operator= (const Trackable&) noexcept { return *this; }

    virtual ~Trackable()
    {
        for (auto& weak : connections)
            if (auto connection = weak.lock()) connection->disconnect();
    }

private:
    template <typename, typename>
    friend class Signal;

    std::vector<std::weak_ptr<Lib::ConnectionBase>> connections;
};

template <typename Result, typename... Args, typename Collector>
class Signal<Result (Args...), Collector> : public Lib::ProtoSignal<Result (Args...), Collector>
{
    using Base = Lib::ProtoSignal<Result (Args...), Collector>;
    using Ring = typename Base::Ring;
    using ConnectionType = Lib::Connection<void (Args...), Collector>;

public:
    Signal() = default;

    // The connections go first, while the ring still exists; the base then
    // tears the ring down (or leaves it to an emission still running).
    virtual ~Signal()
    {
        while (! connections.empty())
            connections.pop_back();
    }

    // Automatic form: a member function of k parameters receives the first k
    // arguments of each emission; the others are dropped.
    template <typename Receiver, typename Class, typename... Params>
    void connect (Receiver* receiver, void (Class::*method) (Params...))
    {
        connectAutomatic (receiver, method, std::index_sequence_for<Params...> {});
    }

    template <typename Receiver, typename Class, typename... Params>
    void connect (Receiver* receiver, void (Class::*method) (Params...) const)
    {
        connectAutomatic (receiver, method, std::index_sequence_for<Params...> {});
    }

    // Bound form: the member function bound to the receiver and to the given
    // values, which may be fixed values and placeholders.
    template <typename Receiver, typename Method, typename First, typename... Rest>
    void connect (Receiver* receiver, Method method, First&& first, Rest&&... rest)
    {
        addSlot (receiver, std::bind (method, receiver, std::forward<First> (first), std::forward<Rest> (rest)...));
    }

private:
    template <typename Receiver, typename Method, std::size_t... I>
    void connectAutomatic (Receiver* receiver, Method method, std::index_sequence<I...>)
    {
        static_assert (sizeof...(I) <= sizeof...(Args), "the slot takes more arguments than the signal passes");
        addSlot (receiver, std::bind (method, receiver, ArgPlaceholder<int (I) + 1> {}...));
    }

    template <typename Receiver, typename Bound>
    void addSlot (Receiver* receiver, Bound&& bound)
    {
        static_assert (std::is_base_of_v<Trackable, Receiver>, "receivers derive from QWKSignals::Trackable");

        std::function<void (Args...)> slot (std::forward<Bound> (bound));

        if (this->ring == nullptr) this->ring = new Ring;

        auto* node = this->ring->append (std::move (slot));

        std::shared_ptr<ConnectionType> connection;
        try
        {
            connection = std::make_shared<ConnectionType> (&this->ring, node);
        }
        catch (...)
        {
            this->ring->cut (node);
            throw;
        }

        // From here a failure destroys the connection, which cuts the node.
        static_cast<Trackable*> (receiver)->connections.push_back (connection);
        connections.push_back (std::move (connection));
    }

    std::vector<std::shared_ptr<ConnectionType>> connections;
};

} // namespace QWKSignals
