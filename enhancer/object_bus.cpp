/*
 * Keeps handlers in a numbered registration list, finds them by id through hash buckets and passes
 * messages to the handler found. Each registration exists twice, as a record in the bus's own list
 * and as an entry in one bucket that points to the record; both carry the same list position, and
 * removals must keep the two in step. BusRegister, BusSend and BusUnregister reach the one shared
 * bus through ProgramBus, which yields null after shutdown. Handlers are borrowed: the bus deletes
 * its records, not the handlers.
 */
#include "enhancer/object_bus.h"

namespace enhancer {

// ---- reference counting ----

int CObjBase::QueryInterface(uint32_t id, CObjBase** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  // Only the object's most derived interface id matches, so an indexed list asked for kIidList
  // answers 0.
  if (id != InterfaceId() && id != kIidBase) return 0;
  *out = this;
  AddRef();
  return 1;
}

int CObjBase::AddRef() { return ++refs_; }

int CObjBase::Release() {
  const int left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---- linked list ----

CObjList::CObjList() : tail_(&head_), cursor_(&head_) { head_.next = &end_; }

CObjList::~CObjList() { CObjList::Clear(); }

void CObjList::Add(CObjItem* item) {
  // Appending leaves the index of earlier nodes unchanged, so StructureChanged is not called and a
  // cached node stays valid.
  Node* node = new Node{item, &end_};
  tail_->next = node;
  tail_ = node;
  ++count_;
}

CObjItem* CObjList::Next() {
  // The end sentinel has a null item and a null next, so the cursor stops there and further calls
  // keep returning nullptr.
  if (cursor_->next != nullptr) cursor_ = cursor_->next;
  current_ = cursor_->item;
  return current_;
}

void CObjList::Rewind() {
  cursor_ = &head_;
  current_ = nullptr;
}

void CObjList::RemoveAfterCursor() {
  Node* node = cursor_->next;
  if (node == nullptr || node == &end_) return;
  cursor_->next = node->next;
  if (owns_) delete node->item;
  delete node;
  --count_;
  // The tail again: the node before the end sentinel.
  tail_ = &head_;
  while (tail_->next != &end_) tail_ = tail_->next;
  StructureChanged();
}

bool CObjList::InsertAt(int position, CObjItem* item) {
  if (position == count_) {
    Add(item);
    return true;
  }
  if (position < 0 || position > count_) return false;
  Node* before = &head_;
  // The end position went to Add, so the new node has a real node after it and tail_ stays right.
  // Position 0 leaves before at the head sentinel, whose null item becomes current_.
  for (int i = 0; i < position; ++i) before = before->next;
  before->next = new Node{item, before->next};
  ++count_;
  cursor_ = before;
  current_ = before->item;
  StructureChanged();
  return true;
}

void CObjList::Clear() {
  Node* node = head_.next;
  while (node != nullptr && node != &end_) {
    Node* next = node->next;
    if (owns_) delete node->item;
    delete node;
    node = next;
  }
  head_.next = &end_;
  tail_ = &head_;
  cursor_ = &head_;
  current_ = nullptr;
  count_ = 0;
  StructureChanged();
}

// ---- indexed list ----

void CObjIndexedList::Clear() {
  CObjList::Clear();
  cachedIndex_ = 0;
  cacheValid_ = false;
}

CObjItem* CObjIndexedList::GetAt(int index) {
  if (index < 0 || index >= count_) return nullptr;
  Node* node;
  int at;
  // Links run forward only, so the cached node helps just for an equal or higher index: after
  // GetAt(5), GetAt(7) takes two steps, while GetAt(3) starts at the first node and takes three.
  if (cacheValid_ && cachedNode_ != nullptr && cachedIndex_ <= index) {
    node = cachedNode_;
    at = cachedIndex_;
  } else {
    node = head_.next;
    at = 0;
  }
  for (; at < index; ++at) node = node->next;
  cursor_ = node;
  current_ = node->item;
  cachedNode_ = node;
  cachedIndex_ = index;
  cacheValid_ = true;
  return current_;
}

void CObjIndexedList::RemoveAt(int index) {
  if (index < 0 || index >= count_) return;
  // RemoveAfterCursor needs the cursor on the predecessor: the head sentinel for index 0,
  // otherwise the node that GetAt(index - 1) leaves it on.
  if (index == 0) {
    Rewind();
  } else {
    GetAt(index - 1);
  }
  RemoveAfterCursor();
  cacheValid_ = false;
}

void CObjIndexedList::StructureChanged() {
  cacheValid_ = false;
  cachedNode_ = nullptr;
}

// ---- bus ----

struct CObjectBus::Record : CObjItem {
  CBusHandler* handler = nullptr;
  uint32_t id = 0;
  int position = 0;
};

struct CObjectBus::BucketEntry : CObjItem {
  int position = 0;
  uint32_t id = 0;
  Record* record = nullptr;
};

CObjectBus::CObjectBus() {
  for (CObjIndexedList*& bucket : buckets_) {
    bucket = nullptr;
    CreateIndexedList(&bucket);
  }
}

CObjectBus::~CObjectBus() {
  ClearLocked();
  for (CObjIndexedList* bucket : buckets_)
    if (bucket) bucket->Release();
}

void CObjectBus::AddEntry(uint32_t id, CBusHandler* handler) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto* record = new Record;
  record->handler = handler;
  record->id = id;
  record->position = GetCount();
  Add(record);
  auto* entry = new BucketEntry;
  // The count has grown by one since the record's position was taken, so both get the same number;
  // the third registration has 2 in each.
  entry->position = GetCount() - 1;
  entry->id = id;
  entry->record = record;
  Bucket(id)->Add(entry);
}

CBusHandler* CObjectBus::Find(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CObjIndexedList* bucket = Bucket(id);
  for (int i = 0; i < bucket->GetCount(); ++i) {
    auto* entry = static_cast<BucketEntry*>(bucket->GetAt(i));
    // Different ids share a bucket, 218 and 2018 for example, so the id is compared too. Entries
    // are in registration order, which makes the first match the earliest.
    if (entry != nullptr && entry->id == id) {
      lastFound_ = entry->record;
      return entry->record->handler;
    }
  }
  return nullptr;
}

bool CObjectBus::RemoveId(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CObjIndexedList* bucket = Bucket(id);
  for (int i = 0; i < bucket->GetCount(); ++i) {
    auto* entry = static_cast<BucketEntry*>(bucket->GetAt(i));
    if (entry != nullptr && entry->id == id) return RemoveAtPositionLocked(entry->position, id);
  }
  return false;
}

void CObjectBus::SelectByIndex(int index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  lastFound_ = static_cast<Record*>(GetAt(index));
  lastFoundIndex_ = lastFound_ ? index : -1;
}

bool CObjectBus::RemoveByIndex(int index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto* record = static_cast<Record*>(GetAt(index));
  if (record == nullptr) return false;
  return RemoveAtPositionLocked(index, record->id);
}

// Removes the registration at `position` (its id given), its bucket entry,
// and moves every later position down by one.
bool CObjectBus::RemoveAtPositionLocked(int position, uint32_t id) {
  auto* record = static_cast<Record*>(GetAt(position));
  if (record == nullptr || record->id != id) return false;
  CObjIndexedList* bucket = Bucket(id);
  for (int i = 0; i < bucket->GetCount(); ++i) {
    auto* entry = static_cast<BucketEntry*>(bucket->GetAt(i));
    // Compares the record, not the id, since a duplicate id has several entries in this bucket.
    if (entry != nullptr && entry->record == record) {
      bucket->RemoveAt(i);
      break;
    }
  }
  if (lastFound_ == record) {
    lastFound_ = nullptr;
    lastFoundIndex_ = -1;
  }
  RemoveAt(position);  // deletes the record: the list owns its items
  // With positions 0 to 3, removing 1 turns 2 and 3 into 1 and 2. All buckets are walked because
  // later registrations may lie in any of them; RemoveId uses the entry's position to index the
  // list, so these numbers must match it.
  Rewind();
  for (CObjItem* item = Next(); item != nullptr; item = Next()) {
    auto* r = static_cast<Record*>(item);
    if (r->position >= position) --r->position;
  }
  for (CObjIndexedList* b : buckets_) {
    b->Rewind();
    for (CObjItem* item = b->Next(); item != nullptr; item = b->Next()) {
      auto* e = static_cast<BucketEntry*>(item);
      if (e->position >= position) --e->position;
    }
  }
  return true;
}

void CObjectBus::Clear() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ClearLocked();
}

void CObjectBus::ClearLocked() {
  for (CObjIndexedList* bucket : buckets_)
    if (bucket) bucket->Clear();
  // Ownership is forced on so that the clear below deletes the records as well as the nodes.
  SetOwnsItems(true);
  lastFound_ = nullptr;
  lastFoundIndex_ = -1;
  CObjIndexedList::Clear();
}

int CObjectBus::RegistrationCount() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return GetCount();
}

// ---- factories ----

namespace {

// These final classes have a public implicit destructor, which Make needs for its delete; the
// destructors of their bases are protected.
class IndexedList final : public CObjIndexedList {};
class ObjectBus final : public CObjectBus {};

template <typename Made, typename Out>
bool Make(uint32_t iid, Out** out) {
  if (out == nullptr) return false;
  *out = nullptr;
  Made* made = new Made;
  CObjBase* queried = nullptr;
  // The count starts at 0 and a successful query raises it to 1, the reference the caller
  // receives. After a failed query it is still 0, so the object is deleted directly.
  if (!made->QueryInterface(iid, &queried)) {
    delete made;
    return false;
  }
  *out = made;
  return true;
}

}  // namespace

bool CreateIndexedList(CObjIndexedList** out) { return Make<IndexedList>(kIidIndexedList, out); }
bool CreateObjectBus(CObjectBus** out) { return Make<ObjectBus>(kIidObjectBus, out); }

// ---- handlers ----

void CBusHandler::Register() { BusRegister(this); }

void CBusHandler::RegisterAs(uint32_t id) {
  SetId(id);
  Register();
}

int CBusHandler::OnBusMessage(uint32_t, intptr_t, intptr_t) { return 0; }

CBusHandler::~CBusHandler() {
  if (id_ != 0) BusUnregister(id_);
}

// ---- the program-wide bus ----

namespace {

std::mutex g_holderLock;
CObjectBus* g_bus = nullptr;
bool g_shutDown = false;
std::atomic<int> g_lastResult{0};

// Made before the program starts (static construction); clears and releases
// the bus at exit. Handlers destroyed later find no bus and do nothing.
struct BusHolder {
  BusHolder() { ProgramBus(); }
  ~BusHolder() {
    std::lock_guard<std::mutex> guard(g_holderLock);
    if (g_bus) {
      g_bus->Clear();
      g_bus->Release();
    }
    g_bus = nullptr;
    // Stops ProgramBus from creating a second bus for handlers destroyed after this point.
    g_shutDown = true;
  }
};
BusHolder g_holder;

}  // namespace

CObjectBus* ProgramBus() {
  std::lock_guard<std::mutex> guard(g_holderLock);
  if (g_bus == nullptr && !g_shutDown) CreateObjectBus(&g_bus);
  return g_bus;
}

void BusRegister(CBusHandler* handler) {
  if (handler == nullptr) return;
  if (CObjectBus* bus = ProgramBus()) bus->AddEntry(handler->GetId(), handler);
}

void BusUnregister(uint32_t id) {
  if (CObjectBus* bus = ProgramBus()) bus->RemoveId(id);
}

int BusSend(uint32_t id, uint32_t message, intptr_t param1, intptr_t param2) {
  CObjectBus* bus = ProgramBus();
  CBusHandler* handler = bus ? bus->Find(id) : nullptr;
  if (handler == nullptr) return 0;
  const int result = handler->OnBusMessage(message, param1, param2);
  // A send made inside the handler stores its result first and is then overwritten by this one. A
  // send that finds no handler leaves the value alone.
  g_lastResult = result;
  return result;
}

int LastBusResult() { return g_lastResult; }

}  // namespace enhancer
