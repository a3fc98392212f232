/*
 * Tries the state layer on a small counter: a notifier has to tell its listeners about real
 * changes only, and a container has to build a provider's value on first read, keep it, and let an
 * override take the place of the provider's own factory. The providers are constants shared by the
 * tests, while the containers belong to one test each, so the creation counter is the one thing
 * that carries over between tests.
 */
#include <gtest/gtest.h>

#include "state/Container.h"
#include "state/Notifier.h"

#include <QSignalSpy>

using namespace calvane::state;

namespace {

struct Counter {
  int value = 0;
  QString label;
  bool operator==(const Counter&) const = default;
};

struct Increment {
  int by;
};

class CounterNotifier : public Notifier<Counter> {
 public:
  explicit CounterNotifier(Container&) {}
  void dispatch(const Increment& a) { setState(Counter{state().value + a.by, state().label}); }
};

// Grows with each run of counterProvider's own factory, in whatever test that happens, so a test
// that checks it sets it to zero first.
inline int g_created = 0;
const Provider<CounterNotifier> counterProvider{"counterProvider", [](Container& c) {
                                                  ++g_created;
                                                  return std::make_shared<CounterNotifier>(c);
                                                }};
const Provider<int> portProvider = Provider<int>::unset("portProvider", "portProvider not initialized");
// Reads the port through the container it is given, so an override reaches it: 21 gives 42, and an
// unset port makes this factory fail too.
const Provider<int> doubledProvider{"doubledProvider",
                                    [](Container& c) { return std::make_shared<int>(c.read(portProvider) * 2); }};

}  // namespace

TEST(Notifier, TellsListenersOnlyWhenTheStateDiffers) {
  Notifier<Counter> n;
  int calls = 0;
  Counter seenPrevious, seenNext;
  n.listen([&](const Counter& p, const Counter& x) {
    ++calls;
    seenPrevious = p;
    seenNext = x;
  });
  QSignalSpy spy(&n, &NotifierBase::changed);

  n.setState(Counter{0, ""});  // equal to the initial state
  EXPECT_EQ(calls, 0);
  n.setState(Counter{1, "a"});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenPrevious, (Counter{0, ""}));
  EXPECT_EQ(seenNext, (Counter{1, "a"}));
  n.setState(Counter{1, "a"});
  EXPECT_EQ(calls, 1);
  // The Qt signal keeps to the same rule as the listeners: three setState calls, one real change,
  // one emission.
  EXPECT_EQ(spy.count(), 1);
}

TEST(Notifier, ListenerMayUnlistenItselfWhileBeingCalled) {
  Notifier<Counter> n;
  int first = 0, second = 0;
  int id = 0;
  // Captures `id` by reference because listen() returns it only after the lambda exists; it is
  // filled in by the time of the first call.
  id = n.listen([&](const Counter&, const Counter&) {
    ++first;
    n.unlisten(id);
  });
  n.listen([&](const Counter&, const Counter&) { ++second; });
  n.setState(Counter{1, ""});
  n.setState(Counter{2, ""});
  // Removing the first listener in the middle of a round must not make that round skip the second
  // one, which therefore sees both changes.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(Container, CreatesEachValueOnceOnFirstRead) {
  g_created = 0;
  Container c;
  EXPECT_FALSE(c.exists(counterProvider));
  auto& a = c.read(counterProvider);
  auto& b = c.read(counterProvider);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(g_created, 1);
  Container other;
  EXPECT_NE(&other.read(counterProvider), &a);
}

TEST(Container, DispatchesActionsToTheNotifier) {
  Container c;
  // Nothing has read the provider yet, so dispatch itself has to create the notifier; 0 + 3 + 4 =
  // 7 shows that both actions reached the same one.
  c.dispatch(counterProvider, Increment{3});
  c.dispatch(counterProvider, Increment{4});
  EXPECT_EQ(c.read(counterProvider).state().value, 7);
}

TEST(Container, UnsetProviderFailsWithItsMessageUntilOverridden) {
  Container bare;
  try {
    bare.read(portProvider);
    FAIL() << "expected ProviderError";
  } catch (const ProviderError& e) {
    EXPECT_STREQ(e.what(), "portProvider not initialized");
  }
  // A failed read leaves nothing behind: reading again fails again.
  EXPECT_THROW(bare.read(doubledProvider), ProviderError);

  Container c({portProvider.overrideWithValue(21)});
  EXPECT_EQ(c.read(doubledProvider), 42);
}

TEST(Container, OverrideReplacesANotifierWithAFake) {
  class FakeCounter : public CounterNotifier {
   public:
    explicit FakeCounter(Container& c) : CounterNotifier(c) { setState(Counter{100, "fake"}); }
  };
  Container c({counterProvider.overrideWith([](Container& c) { return std::make_shared<FakeCounter>(c); })});
  EXPECT_EQ(c.read(counterProvider).state().label, "fake");
}

