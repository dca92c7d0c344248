/*
 * Talks to a codec host process on the same machine over loopback TCP, starting that process when
 * no port answers, and trades one request for one reply at a time. Open makes the connection and,
 * for two decoder kinds, tries to add a shared memory buffer. Frame and Flush requests that fit
 * then travel through that buffer, with the socket carrying just the Wake messages that end a
 * sleep. Call picks the route and closes the connection on a failed exchange, so the caller has to
 * Open again. The socket, buffer and sequence number have no lock, so calls on one client must not
 * overlap.
 */
#include "outside/client/host_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "outside/protocol/shared_channel.h"

namespace outside {

namespace {

// Held while waiting for the host to come up, so threads of this process don't each start one. It
// does not reach other processes.
std::mutex g_start_mutex;

// The address of a static inside this code finds the module that holds it, which may be a DLL in
// another folder than the program's. The reference count is left unchanged, so there is no handle
// to free.
std::wstring ModuleFolder() {
  HMODULE module = nullptr;
  static const int anchor = 0;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&anchor), &module)) {
    return L"";
  }
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  // A path that does not fit is cut off and reported as MAX_PATH characters, so that length counts
  // as failure too.
  if (n == 0 || n >= MAX_PATH) {
    return L"";
  }
  std::wstring folder(path, n);
  const size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : folder.substr(0, slash);
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

// Reads the decimal port from the file beside the host. A missing file, text that isn't a number
// and a value outside 1..65535 all give 0, meaning no port.
int ReadPort(const std::wstring& host_path) {
  std::wstring port_file = FolderOf(host_path) + L"\\";
  for (const char* c = kHostPortFile; *c != 0; ++c) {
    port_file += wchar_t(*c);
  }
  HANDLE file = CreateFileW(port_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 0;
  }
  // The zeroed array and the read of one byte less keep a terminator for atoi, even when the read
  // fails.
  char text[16] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  const int port = atoi(text);
  return port > 0 && port < 65536 ? port : 0;
}

SOCKET ConnectTo(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    return s;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(u_short(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  // Without this, small messages such as a Wake could be held back to be merged with later data.
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  const int buffer = 4 << 20;  // a whole D1 picture in flight
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  return s;
}

// True means only that the process was created; it may not be listening yet, so the caller keeps
// polling the port file.
bool StartHost(const std::wstring& host_path) {
  std::wstring command = L"\"" + host_path + L"\"";
  const std::wstring folder = FolderOf(host_path);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(host_path.c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Tries a running host first without the lock, so the usual case never waits behind a thread that
// is starting one.
SOCKET ConnectToHost() {
  const std::wstring host_path = CodecHostPath();
  if (host_path.empty()) {
    return INVALID_SOCKET;
  }
  int port = ReadPort(host_path);
  SOCKET s = port ? ConnectTo(port) : INVALID_SOCKET;
  if (s != INVALID_SOCKET) {
    return s;
  }
  std::lock_guard<std::mutex> lock(g_start_mutex);
  // The port file is read afresh on each pass, since another thread may have brought the host up
  // meanwhile, and a file left by an ended host names a port that refuses.
  for (int attempt = 0; attempt < 300; ++attempt) {  // 15 s
    port = ReadPort(host_path);
    if (port) {
      s = ConnectTo(port);
      if (s != INVALID_SOCKET) {
        return s;
      }
    }
    // Starts the host on passes 0, 40, 80 and so on to 280, about every 2 s of sleeping, in case
    // an earlier start came to nothing.
    if (attempt % 40 == 0 && !StartHost(host_path)) {
      return INVALID_SOCKET;
    }
    Sleep(50);
  }
  return INVALID_SOCKET;
}

bool SendAll(SOCKET s, const uint8_t* data, size_t size) {
  while (size > 0) {
    const int n = send(s, reinterpret_cast<const char*>(data), int(size > (1 << 20) ? (1 << 20) : size), 0);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Loops because even a waiting recv may return less than asked. A closed connection gives 0 and
// fails; a size of 0 succeeds without touching the socket.
bool ReceiveAll(SOCKET s, uint8_t* data, size_t size) {
  while (size > 0) {
    const int n =
        recv(s, reinterpret_cast<char*>(data), int(size > (8 << 20) ? (8 << 20) : size), 0x8 /* MSG_WAITALL */);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Reads a message heading, skipping Wake messages (spare wake-ups of the
// shared buffer's handshake).
bool ReceiveHeading(SOCKET s, Heading& heading) {
  for (;;) {
    uint8_t bytes[kHeadingSize];
    if (!ReceiveAll(s, bytes, sizeof bytes) || !ParseHeading(bytes, heading)) {
      return false;
    }
    if (heading.type != MessageType::Wake) {
      return true;
    }
    // A Wake has no body. Going on past one that claims a length would read its body as the next
    // heading.
    if (heading.length != 0) {
      return false;
    }
  }
}

}  // namespace

// The environment variable wins; when unset, empty or too long for the array, the host is looked
// for beside this module.
std::wstring CodecHostPath() {
  wchar_t setting[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"CODEC_HOST", setting, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    return std::wstring(setting, n);
  }
  const std::wstring folder = ModuleFolder();
  return folder.empty() ? L"" : folder + L"\\codec-host";
}

HostClient::~HostClient() {
  Close();
  if (winsock_started_) {
    WSACleanup();
  }
}

bool HostClient::Open(const OpenRequest& request) {
  Close();
  // Each client holds its own Winsock reference, so that a stand-in DLL that
  // is unloaded and loaded again starts afresh.
  if (!winsock_started_) {
    // Winsock stays loaded for the life of the process: under Wine, sockets
    // made after ws2_32 was unloaded and loaded again (with a stand-in DLL
    // that is freed and loaded again) are not accepted by connect.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"ws2_32.dll", &pinned);
    WSADATA data;
    winsock_started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!winsock_started_) {
      open_status_ = HostStatus::Failed;
      return false;
    }
  }
  SOCKET s = ConnectToHost();
  if (s == INVALID_SOCKET) {
    open_status_ = HostStatus::Failed;
    return false;
  }
  // Set before the first Call, which refuses to run on a closed client.
  socket_ = uintptr_t(s);
  Reply reply;
  if (!Call(MessageType::Open, EncodeOpen(request), reply)) {
    open_status_ = HostStatus::Failed;
    return false;
  }
  open_status_ = reply.status;
  if (reply.status != HostStatus::Ok) {
    Close();
    return false;
  }
  if (request.kind == CoderKind::Mpeg4Decoder || request.kind == CoderKind::H264Decoder) {
    const size_t picture = PictureBytes(request.format, request.width, request.height);
    if (picture != 0) {
      // The picture area is rounded up to whole 4096-byte pages: 829440 bytes become 831488. The
      // result is not checked, because without a buffer requests still go by socket.
      AttachSharedBuffer(kSharedReplyOffset + ((picture + 4095) & ~size_t(4095)));
    }
  }
  // A broken exchange while attaching closes the socket, so success is read from the connection
  // itself.
  return IsOpen();
}

bool HostClient::AttachSharedBuffer(size_t bytes) {
  static std::atomic<unsigned> counter{0};
  char name[64];
  // Process id and counter keep names apart between clients, as in "1234-1"; CREATE_NEW fails if
  // the name is taken nonetheless.
  std::snprintf(name, sizeof name, "%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
  const std::string unix_path = std::string(kSharedPathPrefix) + name;
  std::wstring path = L"Z:";
  for (char c : unix_path) {
    path += c == '/' ? L'\\' : wchar_t(c);
  }
  // The file goes away once both sides have mapped it.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, DWORD(bytes), nullptr);
  void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, bytes) : nullptr;
  Reply reply;
  // The view must exist first, as mapping is what gives the new file its size. The host gets the
  // path with forward slashes, and the file handle stays open until it has replied, since closing
  // it deletes the file.
  const bool attached = view != nullptr &&
                        Call(MessageType::Attach, std::vector<uint8_t>(unix_path.begin(), unix_path.end()), reply) &&
                        reply.status == HostStatus::Ok;
  CloseHandle(file);
  if (!attached) {
    if (view != nullptr) {
      UnmapViewOfFile(view);
    }
    if (mapping != nullptr) {
      CloseHandle(mapping);
    }
    return false;
  }
  shared_mapping_ = mapping;
  shared_view_ = static_cast<uint8_t*>(view);
  shared_size_ = bytes;
  request_sequence_ = 0;
  return true;
}

// Pointers handed out in reply.shared die with the view.
void HostClient::DetachSharedBuffer() {
  if (shared_view_ != nullptr) {
    UnmapViewOfFile(shared_view_);
    CloseHandle(shared_mapping_);
    shared_view_ = nullptr;
    shared_mapping_ = nullptr;
    shared_size_ = 0;
  }
}

bool HostClient::Code(const FrameRequest& request, Reply& reply) {
  return Call(MessageType::Frame, EncodeFrame(request), reply);
}

bool HostClient::Flush(Reply& reply) { return Call(MessageType::Flush, {}, reply); }

void HostClient::Close() {
  DetachSharedBuffer();
  if (IsOpen()) {
    closesocket(SOCKET(socket_));
    socket_ = ~uintptr_t(0);
  }
}

bool HostClient::Call(MessageType type, const std::vector<uint8_t>& payload, Reply& reply) {
  if (!IsOpen() || payload.size() > kMaxPayload) {
    return false;
  }
  // Drops the pointer of an earlier reply, so it can't be taken for this one's.
  reply.shared = nullptr;
  const bool ok = shared_view_ != nullptr && (type == MessageType::Frame || type == MessageType::Flush) &&
                          payload.size() <= kSharedRequestBytes
                      ? CallShared(type, payload, reply)
                      : CallSocket(type, payload, reply);
  // After a failure part of a reply may still be on its way, and the next call would misread it.
  if (!ok) {
    Close();
  }
  return ok;
}

bool HostClient::CallSocket(MessageType type, const std::vector<uint8_t>& payload, Reply& reply) {
  const SOCKET s = SOCKET(socket_);
  // One send for the request; the reply's heading, fields and data follow.
  const std::vector<uint8_t> message = MakeMessage(type, payload);
  uint8_t fields[kReplyFieldsSize];
  Heading heading{};
  // The length check also keeps the subtraction below from wrapping round.
  bool ok = SendAll(s, message.data(), message.size()) && ReceiveHeading(s, heading) &&
            heading.type == MessageType::Reply && heading.length >= kReplyFieldsSize &&
            ReceiveAll(s, fields, sizeof fields) && DecodeReplyFields(fields, reply);
  if (ok) {
    reply.data.resize(heading.length - kReplyFieldsSize);
    ok = ReceiveAll(s, reply.data.data(), reply.data.size());
  }
  // A request too large for the buffer comes this way, yet its reply may still lie there; it must
  // then fit the reply area and bring no data by socket.
  if (ok && reply.shared_bytes > 0) {
    ok = shared_view_ != nullptr && size_t(reply.shared_bytes) <= shared_size_ - kSharedReplyOffset &&
         reply.data.empty();
    if (ok) {
      reply.shared = shared_view_ + kSharedReplyOffset;
    }
  }
  return ok;
}

bool HostClient::CallShared(MessageType type, const std::vector<uint8_t>& payload, Reply& reply) {
  const SOCKET s = SOCKET(socket_);
  uint8_t* view = shared_view_;
  const uint32_t sequence = ++request_sequence_;
  CopyBytes(view + kSharedControlBytes, payload.data(), payload.size());
  StoreSharedWord(view, kRequestTypeOffset, uint32_t(type));
  StoreSharedWord(view, kRequestLengthOffset, uint32_t(payload.size()));
  // Stored last, so that type, length and payload are in place when the new number appears.
  StoreSharedWord(view, kRequestSeqOffset, sequence);
  // Keeps the load of the waiting word behind the store of the number; otherwise a host going to
  // sleep could miss the request while this side sees no need to wake it.
  SharedFence();
  if (LoadSharedWord(view, kHostWaitingOffset) != 0) {
    uint8_t wake[kHeadingSize];
    WriteHeading(wake, MessageType::Wake, 0);
    if (!SendAll(s, wake, sizeof wake)) {
      return false;
    }
  }
  // The answer: a short spin covers a decode; past it, sleep in the socket
  // until the host's Wake (or the host's end closes the connection).
  auto answered = [view, sequence] { return LoadSharedWord(view, kReplySeqOffset) == sequence; };
  if (!SpinFor(kClientSpinMicroseconds, answered)) {
    for (;;) {
      StoreSharedWord(view, kClientWaitingOffset, 1);
      SharedFence();
      // Looks again after raising the flag, since an answer that came just before it brings no
      // Wake. A Wake may also be left over from an earlier request, so only the number ends the
      // loop.
      if (answered()) {
        break;
      }
      uint8_t bytes[kHeadingSize];
      Heading heading{};
      if (!ReceiveAll(s, bytes, sizeof bytes) || !ParseHeading(bytes, heading) || heading.type != MessageType::Wake ||
          heading.length != 0) {
        return false;
      }
    }
    StoreSharedWord(view, kClientWaitingOffset, 0);
  }
  uint8_t fields[kReplyFieldsSize];
  // The fields are decoded from a private copy, not from memory the host can write.
  std::memcpy(fields, view + kReplyFieldsOffset, sizeof fields);
  reply.data.clear();
  if (!DecodeReplyFields(fields, reply) || size_t(reply.shared_bytes) > shared_size_ - kSharedReplyOffset) {
    return false;
  }
  if (reply.shared_bytes > 0) {
    // Points into the buffer without a copy, so the caller must be done with it before the next
    // request or Close.
    reply.shared = view + kSharedReplyOffset;
  }
  return true;
}

}  // namespace outside
