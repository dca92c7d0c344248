// The object bus and its containers: interface queries, list cursor and
// indexed access, registration, routing, renumbering on removal, and sends
// and registrations from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "enhancer/object_bus.h"

namespace enhancer {
namespace {

struct Tagged : CObjItem {
  explicit Tagged(int v, int* deaths = nullptr) : value(v), deaths(deaths) {}
  ~Tagged() override {
    if (deaths) ++*deaths;
  }
  int value;
  int* deaths;
};

int ValueAt(CObjIndexedList* list, int i) {
  auto* item = static_cast<Tagged*>(list->GetAt(i));
  return item ? item->value : -1;
}

std::vector<int> Values(CObjIndexedList* list) {
  std::vector<int> values;
  list->Rewind();
  for (CObjItem* item = list->Next(); item; item = list->Next()) values.push_back(static_cast<Tagged*>(item)->value);
  return values;
}

class Recorder : public CBusHandler {
 public:
  explicit Recorder(int answer) : answer_(answer) {}
  int OnBusMessage(uint32_t message, intptr_t p1, intptr_t p2) override {
    lastMessage = message;
    lastP1 = p1;
    lastP2 = p2;
    ++calls;
    return answer_;
  }
  std::atomic<int> calls{0};
  uint32_t lastMessage = 0;
  intptr_t lastP1 = 0, lastP2 = 0;

 private:
  int answer_;
};

TEST(ObjectContainers, AnswerTheirOwnInterfaceAndTheBaseOnly) {
  CObjIndexedList* list = nullptr;
  CObjectBus* bus = nullptr;
  ASSERT_TRUE(CreateIndexedList(&list));
  ASSERT_TRUE(CreateObjectBus(&bus));
  struct Case {
    CObjBase* object;
    uint32_t iid;
    int answer;
  } cases[] = {
      {list, kIidIndexedList, 1}, {list, kIidBase, 1}, {list, kIidObjectBus, 0},  {bus, kIidObjectBus, 1},
      {bus, kIidBase, 1},         {bus, kIidList, 0},  {bus, kIidIndexedList, 0},
  };
  for (const Case& c : cases) {
    CObjBase* out = reinterpret_cast<CObjBase*>(1);
    EXPECT_EQ(c.object->QueryInterface(c.iid, &out), c.answer) << c.iid;
    if (c.answer) {
      EXPECT_EQ(out, c.object);
      EXPECT_EQ(out->Release(), 1);  // the factory's reference is left
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(list->AddRef(), 2);
  EXPECT_EQ(list->Release(), 1);
  EXPECT_EQ(list->Release(), 0);
  EXPECT_EQ(bus->Release(), 0);
}

TEST(ObjectContainers, ListCursorIndexInsertAndRemove) {
  CObjIndexedList* list = nullptr;
  ASSERT_TRUE(CreateIndexedList(&list));
  int deaths = 0;
  for (int v : {10, 20, 30}) list->Add(new Tagged(v, &deaths));
  EXPECT_EQ(Values(list), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(list->Next(), nullptr);  // at the end, and beyond
  EXPECT_EQ(list->Next(), nullptr);

  // Ascending and descending indexed access agree with the order.
  for (int i : {0, 1, 2, 1, 0, 2}) EXPECT_EQ(ValueAt(list, i), 10 * (i + 1));
  EXPECT_EQ(list->GetCachedIndex(), 2);
  EXPECT_EQ(list->GetAt(3), nullptr);

  EXPECT_TRUE(list->InsertAt(3, new Tagged(40, &deaths)));  // = count: appends
  Tagged refused(99);
  EXPECT_FALSE(list->InsertAt(5, &refused));  // above count
  EXPECT_TRUE(list->InsertAt(1, new Tagged(15, &deaths)));
  EXPECT_EQ(Values(list), (std::vector<int>{10, 15, 20, 30, 40}));

  list->RemoveAt(0);
  list->RemoveAt(3);  // the last: the tail moves back
  EXPECT_EQ(deaths, 2);
  list->Add(new Tagged(50, &deaths));
  EXPECT_EQ(Values(list), (std::vector<int>{15, 20, 30, 50}));
  EXPECT_EQ(ValueAt(list, 3), 50);

  list->SetOwnsItems(false);
  Tagged kept(7);
  list->Add(&kept);
  list->RemoveAt(4);
  EXPECT_EQ(kept.value, 7);  // not deleted by a list that does not own it
  list->SetOwnsItems(true);
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(deaths, 6);
  EXPECT_EQ(list->GetAt(0), nullptr);
  list->Release();
}

TEST(ObjectBus, RoutesByIdAndIgnoresUnknownIds) {
  CObjectBus* bus = nullptr;
  ASSERT_TRUE(CreateObjectBus(&bus));
  Recorder five(5), other(305), dup(77);
  bus->AddEntry(5, &five);
  bus->AddEntry(305, &other);  // the same bucket as 5
  bus->AddEntry(5, &dup);      // a second registration of 5: lookups find the first
  EXPECT_EQ(bus->Find(5), &five);
  EXPECT_EQ(bus->Find(305), &other);
  EXPECT_EQ(bus->Find(605), nullptr);
  EXPECT_EQ(bus->RegistrationCount(), 3);

  EXPECT_FALSE(bus->RemoveId(605));  // absent: nothing freed, nothing changed
  EXPECT_EQ(bus->RegistrationCount(), 3);

  EXPECT_TRUE(bus->RemoveId(5));  // removes the first registration and renumbers
  EXPECT_EQ(bus->Find(5), &dup);
  EXPECT_EQ(bus->Find(305), &other);
  EXPECT_TRUE(bus->RemoveId(5));
  EXPECT_EQ(bus->Find(5), nullptr);
  // The remaining registration sits at position 0 now: removing by index 0 finds it.
  EXPECT_TRUE(bus->RemoveByIndex(0));
  EXPECT_EQ(bus->Find(305), nullptr);
  EXPECT_EQ(bus->RegistrationCount(), 0);
  EXPECT_FALSE(bus->RemoveByIndex(0));
  bus->Release();
}

TEST(ObjectBus, RemovalRenumbersEveryLaterRegistration) {
  CObjectBus* bus = nullptr;
  ASSERT_TRUE(CreateObjectBus(&bus));
  std::vector<std::unique_ptr<Recorder>> handlers;
  for (uint32_t id = 1; id <= 8; ++id) {
    handlers.emplace_back(new Recorder(int(id)));
    bus->AddEntry(id * 300 + 1, handlers.back().get());  // all in bucket 1
  }
  ASSERT_TRUE(bus->RemoveId(3 * 300 + 1));
  ASSERT_TRUE(bus->RemoveId(1 * 300 + 1));
  // Each later registration is still found, and removed, by its id: with stale
  // positions the wrong record (or none) would be removed.
  for (uint32_t id : {8u, 2u, 6u, 4u, 5u, 7u}) {
    EXPECT_EQ(bus->Find(id * 300 + 1), handlers[id - 1].get()) << id;
    ASSERT_TRUE(bus->RemoveId(id * 300 + 1)) << id;
    EXPECT_EQ(bus->Find(id * 300 + 1), nullptr) << id;
  }
  EXPECT_EQ(bus->RegistrationCount(), 0);
  bus->Release();
}

TEST(ObjectBus, ProgramBusSendsToRegisteredHandlers) {
  Recorder host(42);
  host.RegisterAs(kBusIdPluginHost);
  EXPECT_EQ(BusSend(kBusIdPluginHost, 23005, 7, -9), 42);
  EXPECT_EQ(host.lastMessage, 23005u);
  EXPECT_EQ(host.lastP1, 7);
  EXPECT_EQ(host.lastP2, -9);
  EXPECT_EQ(LastBusResult(), 42);
  EXPECT_EQ(BusSend(1, 23005, 0, 0), 0);  // no handler: 0, nothing changes
  EXPECT_EQ(LastBusResult(), 42);
  EXPECT_EQ(host.calls, 1);
  {
    Recorder passing(9);
    passing.RegisterAs(77);
    EXPECT_EQ(BusSend(77, 1, 0, 0), 9);
  }  // its destructor unregisters it
  EXPECT_EQ(BusSend(77, 1, 0, 0), 0);
  BusUnregister(kBusIdPluginHost);
  EXPECT_EQ(BusSend(kBusIdPluginHost, 1, 0, 0), 0);
  host.SetId(0);
}

TEST(ObjectBus, SendsAndRegistrationsFromSeveralThreads) {
  Recorder a(1), b(2);
  a.RegisterAs(11);
  b.RegisterAs(311);  // same bucket: lookups walk it while others change it
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 2; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        const int got = BusSend(t == 0 ? 11 : 311, 1, i, 0);
        if (got != t + 1) ++wrong;
      }
    });
  }
  std::thread churn([&] {
    while (!stop) {
      Recorder passing(3);
      passing.RegisterAs(611);
      BusSend(611, 2, 0, 0);
    }
  });
  for (std::thread& s : senders) s.join();
  stop = true;
  churn.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(a.calls + b.calls, 40000);
  BusUnregister(11);
  BusUnregister(311);
  a.SetId(0);
  b.SetId(0);
}

}  // namespace
}  // namespace enhancer
