// The program-wide object bus: handlers register under a numeric id, and any
// code sends a message (code plus two pointer-sized parameters) to an id
// without knowing the handler. Built from small reference-counted containers
// that answer interface ids: a linked list with a cursor (201), an indexed
// list that reuses the cursor for ascending access (202) and the bus itself
// (203): a registration list plus 300 buckets keyed by id mod 300.
//
// The containers are not thread-safe on their own; the bus serialises its
// registrations and lookups with one lock, so that the user-interface thread
// and the worker threads may send at the same time.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

namespace enhancer {

constexpr uint32_t kIidBase = 100;
constexpr uint32_t kIidList = 201;
constexpr uint32_t kIidIndexedList = 202;
constexpr uint32_t kIidObjectBus = 203;
constexpr uint32_t kBusBucketCount = 300;

// The plug-in host's id on the bus.
constexpr uint32_t kBusIdPluginHost = 2018;

// An element of a list; lists that own their items delete them through this.
class CObjItem {
 public:
  virtual ~CObjItem() = default;
};

// Reference counting and interface queries shared by every container. A
// container made by a factory starts with count 1; Release at 0 deletes it.
class CObjBase {
 public:
  CObjBase() = default;
  CObjBase(const CObjBase&) = delete;
  CObjBase& operator=(const CObjBase&) = delete;

  // out := this with a new reference when id is the object's own interface
  // id or kIidBase (1); otherwise out := nullptr (0).
  int QueryInterface(uint32_t id, CObjBase** out);
  int AddRef();
  int Release();
  virtual uint32_t InterfaceId() const = 0;

 protected:
  virtual ~CObjBase() = default;

 private:
  std::atomic<int> refs_{0};
};

// A singly linked list of items between two sentinels, with a cursor.
class CObjList : public CObjBase {
 public:
  CObjList();
  uint32_t InterfaceId() const override { return kIidList; }

  void Add(CObjItem* item);
  // Moves the cursor on; the item there (nullptr at the end and beyond).
  CObjItem* Next();
  void Rewind();
  int GetCount() const { return count_; }
  // Unlinks the node after the cursor (deleting its item when owning).
  void RemoveAfterCursor();
  // position == count appends; above count fails; otherwise the item becomes
  // item number position (0-based) and the cursor rests on the node before it.
  bool InsertAt(int position, CObjItem* item);
  virtual void Clear();
  void SetOwnsItems(bool owns) { owns_ = owns; }
  bool OwnsItems() const { return owns_; }

 protected:
  ~CObjList() override;
  // Called after a removal, an insertion or a clear.
  virtual void StructureChanged() {}

  struct Node {
    CObjItem* item = nullptr;
    Node* next = nullptr;
  };
  Node head_;
  Node end_;
  Node* tail_;
  Node* cursor_;
  CObjItem* current_ = nullptr;
  int count_ = 0;
  bool owns_ = true;
};

// A list with indexed access that remembers the cursor's index.
class CObjIndexedList : public CObjList {
 public:
  uint32_t InterfaceId() const override { return kIidIndexedList; }
  void Clear() override;
  // nullptr when index >= count.
  CObjItem* GetAt(int index);
  void RemoveAt(int index);
  int GetCachedIndex() const { return cachedIndex_; }

 protected:
  ~CObjIndexedList() override = default;
  void StructureChanged() override;

 private:
  Node* cachedNode_ = nullptr;  // node of the cached index
  int cachedIndex_ = 0;
  bool cacheValid_ = false;
};

class CBusHandler;

// The registry itself. Every operation takes the bus's lock.
class CObjectBus : public CObjIndexedList {
 public:
  CObjectBus();
  uint32_t InterfaceId() const override { return kIidObjectBus; }

  // Appends a registration; an id may be registered more than once, and
  // lookups find the first.
  void AddEntry(uint32_t id, CBusHandler* handler);
  // The handler of the first registration of id, or nullptr.
  CBusHandler* Find(uint32_t id);
  // Removes the first registration of id and renumbers the later ones;
  // false (and nothing changed) when the id is not registered.
  bool RemoveId(uint32_t id);
  // Remembers the registration at that position as the last found.
  void SelectByIndex(int index);
  bool RemoveByIndex(int index);
  void Clear() override;
  int RegistrationCount();

 protected:
  ~CObjectBus() override;

 private:
  struct Record;
  struct BucketEntry;
  CObjIndexedList* Bucket(uint32_t id) { return buckets_[id % kBusBucketCount]; }
  bool RemoveAtPositionLocked(int position, uint32_t id);
  void ClearLocked();

  std::recursive_mutex lock_;
  CObjIndexedList* buckets_[kBusBucketCount];
  Record* lastFound_ = nullptr;
  int lastFoundIndex_ = -1;
};

// Factories: a new object with one reference, queried for its interface.
bool CreateIndexedList(CObjIndexedList** out);
bool CreateObjectBus(CObjectBus** out);

// Base of every handler on the bus. A handler with an id unregisters it when
// it is destroyed.
class CBusHandler {
 public:
  CBusHandler() = default;
  CBusHandler(const CBusHandler&) = delete;
  CBusHandler& operator=(const CBusHandler&) = delete;
  virtual void SetId(uint32_t id) { id_ = id; }
  virtual uint32_t GetId() const { return id_; }
  virtual void Register();
  virtual void RegisterAs(uint32_t id);
  virtual int OnBusMessage(uint32_t message, intptr_t param1, intptr_t param2);
  virtual ~CBusHandler();

 private:
  uint32_t id_ = 0;
};

// The program-wide bus, made before the program starts and released at exit.
CObjectBus* ProgramBus();
void BusRegister(CBusHandler* handler);
void BusUnregister(uint32_t id);
// The handler's answer, or 0 when no handler has the id. The handler runs
// outside the bus's lock, so it may send in turn; handlers are unregistered
// only once nothing sends to them any more (at shutdown).
int BusSend(uint32_t id, uint32_t message, intptr_t param1, intptr_t param2);
// The result of the last send that reached a handler.
int LastBusResult();

}  // namespace enhancer
