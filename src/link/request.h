// A question to the controller, asked without waiting: the one shape every
// asker uses (the pages, the live devices) on every link that answers
// (ScpiClient's query and JSON API links, the daemon's task-manager line).
//
//  - The work runs on the link's job thread and may block there on the link.
//  - Exactly one completion then runs on the GUI thread with an Outcome: the
//    work's value, an error with its text, or cancelled. Cancelled means the
//    link's session changed between asking and answering (Disconnect, a lost
//    link, a new connect, the link gone), or the request was dropped before
//    it ran; an answer is never taken for one of a later session.
//  - The completion is bound to a context object, as Qt binds a call to one:
//    once the context is gone, nothing runs (nobody is left to tell).
//  - The asker may withdraw a request it no longer wants (a newer selection,
//    a newer status), as KJob's quiet kill: its work does not run if it has
//    not started, and its completion comes as cancelled and withdrawn.
//
// A page therefore sets its busy state when it asks and clears it in the
// completion, whatever the outcome, and nowhere else; and it reports an error
// the way that page reports failures.
//
// Sessions: each link keeps one generation counter, changed by the link
// itself under its own lock whenever a session begins or ends. A request
// carries the generation it was asked under (its Ticket) into the link's
// calls, which refuse to dial, write or install a link for a generation that
// is no longer current (they throw request::Cancelled): nothing asked for one
// session reaches the next.
//
// Askers ask on the GUI thread and their contexts live and die there.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <QObject>
#include <QPointer>

#include <quelt/syncxx/job_thread.h>

namespace request {

// Thrown by a link call made under a generation that has ended.
class Cancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The generation a request was asked under.
struct Ticket {
    uint64_t generation = 0;
};

// A link's generation counter, shared with the requests on their way, which
// may outlive the link. Changed only by its link, under the link's own lock.
using Generation = std::shared_ptr<std::atomic<uint64_t>>;
inline Generation make_generation() {
    return std::make_shared<std::atomic<uint64_t>>(1);
}

// The value of a request whose work returns nothing.
struct Done {};

template <typename T> class Outcome {
public:
    enum class Kind { Value, Error, Cancelled };

    static Outcome value(T v) { return Outcome(Kind::Value, std::move(v), std::string()); }
    static Outcome error(std::string text) { return Outcome(Kind::Error, T(), std::move(text)); }
    static Outcome cancelled(std::string why) {
        return Outcome(Kind::Cancelled, T(), std::move(why));
    }
    static Outcome withdrawn() {
        Outcome o(Kind::Cancelled, T(), "withdrawn by its asker");
        o._withdrawn = true;
        return o;
    }

    Kind kind() const { return _kind; }
    bool ok() const { return _kind == Kind::Value; }
    bool is_error() const { return _kind == Kind::Error; }
    bool is_cancelled() const { return _kind == Kind::Cancelled; }
    // Cancelled by its asker (Handle::cancel), not by the link.
    bool is_withdrawn() const { return _withdrawn; }
    // The work's value; a default value unless ok().
    const T& get() const { return _value; }
    // What failed (an error), or why the request was cancelled; empty for a value.
    const std::string& text() const { return _text; }

private:
    Outcome(Kind kind, T v, std::string text)
        : _kind(kind), _value(std::move(v)), _text(std::move(text)) {}
    Kind _kind;
    T _value;
    std::string _text;
    bool _withdrawn = false;
};

// A request as its asker holds it. cancel() withdraws it: its work is not
// run if it has not started, and its one completion comes as cancelled
// (is_withdrawn()), even if its answer is already on its way. GUI thread;
// copies share the request, and an empty handle does nothing.
class Handle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<std::atomic<bool>> withdrawn)
        : _withdrawn(std::move(withdrawn)) {}
    void cancel() {
        if (_withdrawn)
            _withdrawn->store(true);
    }

private:
    std::shared_ptr<std::atomic<bool>> _withdrawn;
};

namespace detail {

// Runs fn on the GUI thread (the application object's), later; dropped when
// there is no application object.
void post_to_gui(std::function<void()> fn);

// The one completion of a request. Sent by the job; a request dropped unrun
// sends "cancelled" from the destructor (wherever the job is destroyed).
template <typename T> class Completion {
public:
    Completion(Generation generation, uint64_t asked, std::shared_ptr<std::atomic<bool>> withdrawn,
               QObject* context, std::function<void(const Outcome<T>&)> done)
        : _generation(std::move(generation)), _asked(asked), _withdrawn(std::move(withdrawn)),
          _context(context), _hasContext(context != nullptr), _done(std::move(done)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() {
        if (!_sent)
            send(Outcome<T>::cancelled("the request was dropped before it ran"));
    }

    void send(Outcome<T> outcome) {
        _sent = true;
        // Checked again on the GUI thread, where the context lives and dies:
        // a context deleted meanwhile gets nothing, and an answer of a session
        // that has ended meanwhile is not taken.
        post_to_gui([generation = _generation, asked = _asked, withdrawn = _withdrawn,
                     context = _context, hasContext = _hasContext, done = std::move(_done),
                     outcome = std::move(outcome)]() mutable {
            if (hasContext && !context)
                return;
            if (withdrawn->load())
                outcome = Outcome<T>::withdrawn();
            else if (!outcome.is_cancelled() && generation->load() != asked)
                outcome = Outcome<T>::cancelled("the link's session ended before the answer came");
            done(outcome);
        });
    }

private:
    Generation _generation;
    uint64_t _asked;
    std::shared_ptr<std::atomic<bool>> _withdrawn;
    QPointer<QObject> _context;
    bool _hasContext;
    std::function<void(const Outcome<T>&)> _done;
    bool _sent = false;
};

} // namespace detail

// Asks work of a link: posted to the link's job thread under the generation
// current now; done runs once on the GUI thread (see above). Work that throws
// request::Cancelled, or throws after the generation changed, ends
// cancelled; any other exception ends as an error with its text.
template <typename T>
Handle ask(quelt::job_thread& jobs, const Generation& generation, QObject* context,
           std::function<T(const Ticket&)> work, std::function<void(const Outcome<T>&)> done) {
    const uint64_t asked = generation->load();
    auto withdrawn = std::make_shared<std::atomic<bool>>(false);
    auto completion = std::make_shared<detail::Completion<T>>(generation, asked, withdrawn, context,
                                                              std::move(done));
    jobs.post([completion, generation, asked, withdrawn, work = std::move(work)] {
        if (withdrawn->load()) {
            completion->send(Outcome<T>::withdrawn());
            return;
        }
        if (generation->load() != asked) {
            completion->send(Outcome<T>::cancelled("the link's session ended before it ran"));
            return;
        }
        try {
            completion->send(Outcome<T>::value(work(Ticket{asked})));
        } catch (const Cancelled& e) {
            completion->send(Outcome<T>::cancelled(e.what()));
        } catch (const std::exception& e) {
            completion->send(generation->load() != asked ? Outcome<T>::cancelled(e.what())
                                                         : Outcome<T>::error(e.what()));
        } catch (...) {
            completion->send(generation->load() != asked ? Outcome<T>::cancelled("unknown failure")
                                                         : Outcome<T>::error("unknown failure"));
        }
    });
    return Handle(withdrawn);
}

} // namespace request
