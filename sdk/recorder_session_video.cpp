// CRecorderSession: push and pull streams, the video threads and frame
// delivery.
#include <chrono>
#include <cstring>

#include "imgproc/deinterlace.h"
#include "sdk/recorder_session.h"
#include "sdk/stream_reader.h"

namespace sdk {

namespace {

// These tags go to the channel's own decoder. The 'INT$' tag is absent because DeliverFrame sends
// it to the shared slot table.
bool IsDispatcherFourcc(uint32_t fourcc) {
  return fourcc == kFourccMp42 || fourcc == kFourccH264 || fourcc == kFourccXvid || fourcc == kFourccIjpg ||
         fourcc == kFourccMjpg;
}

// Black in the picture's format: YUY2 (Y 16, U and V 128) or RGB.
void Blacken(uint8_t* picture, int width, int height, uint32_t format) {
  // Both formats take two bytes per pixel: 704 by 480 gives 675,840 bytes. The casts come before
  // the multiplication so that it is not done in int.
  const size_t bytes = size_t(width) * size_t(height) * 2;
  if (format != kFourccYuy2) {
    std::memset(picture, 0, bytes);
    return;
  }
  // YUY2 alternates a luma byte with a chroma byte. All zeros would not be black there, since
  // neutral chroma is 128.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    picture[i] = 16;
    picture[i + 1] = 128;
  }
}

}  // namespace

// The caller holds state_. Each selected channel's byte is its quality plus one and the others
// stay 0: mask 0b101 with qualities 0 and 3 gives 1, 0, 4.
void CRecorderSession::FillSelection(uint32_t selected, uint8_t selection[kSelectionSize]) {
  std::memset(selection, 0, kSelectionSize);
  for (int i = 0; i < kMaxChannels; ++i)
    if ((selected >> i) & 1) selection[i] = uint8_t(channels_[i].storedQuality);
}

int CRecorderSession::StartStreaming(uint32_t mask, bool push) {
  return push ? StartPushStream(mask) : StartPullStream(mask);
}

// There are two routes: a running push stream with known ids gets a new selection over a second
// connection, while anything else is stopped and a stream is opened on video_.
int CRecorderSession::StartPushStream(uint32_t mask) {
  uint8_t selection[kSelectionSize];
  std::string openText;
  std::string setText;
  bool idsKnown;
  {
    std::lock_guard<std::mutex> guard(state_);
    // Channels that are absent or not permitted are dropped silently instead of failing the call.
    selectedMask_ = mask & availableMask_ & channelRights_;
    FillSelection(selectedMask_, selection);
    // Every channel waits for a fresh key frame, since frames that depend on earlier ones cannot
    // be decoded without it.
    for (ChannelState& channel : channels_) channel.keySeen = false;
    idsKnown = streamId1_ != -1 || streamId2_ != -1;
    openText = VideoOpenText(user_, password64_, false);
    setText = VideoSetText(streamId1_, streamId2_);
  }
  // The ids outlive the stream that brought them, because stopping does not clear them. They are
  // useful only while a push thread is running.
  if (idsKnown && videoRunning_ && videoMode_ == VideoMode::kPush) {
    // The running stream changes its channels through a new connection.
    uint8_t block[kVideoSetBlockSize];
    if (!FillBlock(block, sizeof block, setText, kVideoSetSelectionOffset)) {
      Fail("stream ids too long for the selection block");
      return SDR_LOGIN_REFUSED;
    }
    std::memcpy(block + kVideoSetSelectionOffset, selection, kSelectionSize);
    std::shared_ptr<Socket> socket = OpenConnection();
    if (socket == nullptr) {
      Message(SDR_CONNECT_FAILED);
      return SDR_CONNECT_FAILED;
    }
    // No reply is read for a channel change, so success here means only that the block was sent.
    // The socket is not kept in video_, and the running thread goes on reading its own.
    if (WriteAll(*socket, block, sizeof block, ReplyBounds()) != NetStatus::kOk) {
      Fail("the channel change was not sent");
      Message(SDR_CONNECT_FAILED);
      return SDR_CONNECT_FAILED;
    }
    return SDR_OK;
  }

  // A pull stream, or a push stream without ids, ends before the stream opens.
  StopVideoThread();
  uint8_t block[kLoginBlockSize];
  const bool fits = FillBlock(block, sizeof block, openText, kSelectionOffset);
  std::fill(openText.begin(), openText.end(), '\0');
  if (!fits) {
    Fail("user name and password are too long for the recorder's login block");
    Message(SDR_LOGIN_REFUSED);
    return SDR_LOGIN_REFUSED;
  }
  std::memcpy(block + kSelectionOffset, selection, kSelectionSize);
  std::shared_ptr<Socket> socket;
  {
    // A connection already in video_ is reused. A thread that ended has cleared its own from
    // there, so after a stop a new one is normally opened.
    std::lock_guard<std::mutex> guard(connections_);
    socket = video_;
  }
  if (socket == nullptr) {
    socket = OpenConnection();
    if (socket == nullptr) {
      Message(SDR_CONNECT_FAILED);
      return SDR_CONNECT_FAILED;
    }
    std::lock_guard<std::mutex> guard(connections_);
    video_ = socket;
  }
  uint8_t reply[kLoginReplySize];
  NetStatus status = WriteAll(*socket, block, sizeof block, ReplyBounds());
  std::memset(block, 0, sizeof block);
  if (status == NetStatus::kOk) status = ReadExact(*socket, reply, sizeof reply, ReplyBounds());
  PushLoginReply parsed;
  if (status != NetStatus::kOk || !ParsePushLoginReply(reply, sizeof reply, parsed)) {
    Fail(status != NetStatus::kOk ? std::string("stream open: ") + NetStatusText(status)
                                  : "the recorder refused the stream");
    CloseConnection(video_);
    Message(SDR_LOGIN_REFUSED);
    return SDR_LOGIN_REFUSED;
  }
  {
    std::lock_guard<std::mutex> guard(state_);
    // The ids are kept for the next call, which can then change channels without reopening the
    // stream.
    streamId1_ = parsed.streamId1;
    streamId2_ = parsed.streamId2;
  }
  if (!videoRunning_) StartVideoThread(VideoMode::kPush, socket);
  return SDR_OK;
}

int CRecorderSession::StartPullStream(uint32_t mask) {
  bool start;
  {
    std::lock_guard<std::mutex> guard(state_);
    const uint32_t selected = mask & availableMask_ & channelRights_;
    // XOR finds the channels that were added or removed. Going from 0b0011 to 0b0110 gives 0b0101:
    // channels 0 and 2 must see a key frame again, while channel 1 plays on undisturbed.
    const uint32_t changed = selected ^ selectedMask_;
    for (int i = 0; i < kMaxChannels; ++i)
      if ((changed >> i) & 1) channels_[i].keySeen = false;
    selectedMask_ = selected;
    pullList_.clear();
    for (int i = 0; i < kMaxChannels; ++i)
      if ((selected >> i) & 1) pullList_.push_back(i);
    // A running thread needs no restart, as it copies pullList_ at the start of each round. An
    // empty selection starts no thread but leaves a running one idling.
    start = selected != 0 && !videoRunning_;
  }
  pullChanged_.notify_all();
  if (!start) return SDR_OK;
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard<std::mutex> guard(connections_);
    socket = video_;
  }
  if (socket == nullptr) {
    // The selection stays stored and the call still returns SDR_OK.
    Fail("no pull connection: log in in pull mode first");
    return SDR_OK;
  }
  StartVideoThread(VideoMode::kPull, socket);
  return SDR_OK;
}

void CRecorderSession::StartVideoThread(VideoMode mode, std::shared_ptr<Socket> socket) {
  std::lock_guard<std::mutex> guard(threads_);
  if (videoThread_.joinable()) videoThread_.join();  // one that ended by itself
  // The flags are set before the thread starts, because its loop tests videoStop_ first and
  // ThreadEnded clears videoRunning_ at the end.
  videoStop_ = false;
  videoRunning_ = true;
  videoMode_ = mode;
  {
    // The handshake starts open, so the first pull round does not wait for a quality change.
    std::lock_guard<std::mutex> pull(pull_);
    pullMayRun_ = true;
    roundDone_ = true;
  }
  if (mode == VideoMode::kPush) {
    videoThread_ = std::thread(&CRecorderSession::PushThread, this, std::move(socket));
  } else {
    videoThread_ = std::thread(&CRecorderSession::PullThread, this, std::move(socket));
  }
}

void CRecorderSession::StopStreaming() {
  {
    std::lock_guard<std::mutex> guard(state_);
    // StartPullStream clears keySeen only for channels whose selection changed, so a restart with
    // the same mask relies on this reset.
    for (ChannelState& channel : channels_) {
      channel.keySeen = false;
      channel.lastSequence = 0;
    }
  }
  StopVideoThread();
}

void CRecorderSession::StopVideoThread() {
  videoStop_ = true;
  { std::lock_guard<std::mutex> pull(pull_); }
  // Taking pull_ between setting the flag and notifying closes a gap: a thread that had just
  // tested the flag is really waiting by now and cannot miss the wake-up.
  pullChanged_.notify_all();
  // From a callback on the video thread itself: the flag ends the thread once
  // the callback returns; it is joined by the next start or stop.
  if (std::this_thread::get_id() == videoThreadId_.load()) return;
  std::lock_guard<std::mutex> guard(threads_);
  if (!videoThread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(state_);
    threadEnded_.wait_for(lock, std::chrono::milliseconds(env_.timeouts.stopGraceMs),
                          [this] { return !videoRunning_.load(); });
  }
  if (videoRunning_) {
    // Still busy (a send to a recorder that reads nothing): end its waits.
    std::lock_guard<std::mutex> lock(connections_);
    // The thread may be clearing video_ at this moment, hence the lock and the null test.
    if (video_ != nullptr) video_->Abort();
  }
  // threads_ is held across the join, so no start can slip in between. This works because
  // ThreadEnded does not take threads_.
  videoThread_.join();
  videoMode_ = VideoMode::kNone;
}

// The order matters: the connection is cleared before running turns false, so a start that sees
// false does not pick up the aborted socket.
void CRecorderSession::ThreadEnded(std::atomic<bool>& running, std::shared_ptr<Socket>& connection,
                                   const std::shared_ptr<Socket>& mine) {
  mine->Abort();
  {
    std::lock_guard<std::mutex> guard(connections_);
    // Only the thread's own socket is cleared; a newer one stored in the meantime stays.
    if (connection == mine) connection.reset();
  }
  {
    std::lock_guard<std::mutex> guard(state_);
    // The waiters test this flag under state_, so changing it under the same lock means the
    // notification cannot fall between their test and their wait.
    running = false;
  }
  threadEnded_.notify_all();
}

// Returns true when the pause ran its full length and false on a stop. A notification without the
// stop flag does not shorten it, so a new selection is noticed only when the empty-list pause
// ends.
bool CRecorderSession::SleepUnlessStopped(int ms) {
  std::unique_lock<std::mutex> lock(pull_);
  return !pullChanged_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return videoStop_.load(); });
}

// Returns 1 on every path, including a channel out of range. While a pull thread runs, the change
// is made between two rounds so that one round does not mix old and new settings, unless a wait
// times out.
int CRecorderSession::SetQuality(int channel, int quality, bool noWait) {
  if (channel < 0 || channel >= kChannelSlots) return 1;
  {
    std::lock_guard<std::mutex> guard(state_);
    if (channels_[channel].storedQuality == quality + 1) return 1;
  }
  // On the pull thread itself (a callback) waiting for the round would wait
  // for this very call.
  const bool wait = !noWait && !OnSessionThread() && videoRunning_ && videoMode_ == VideoMode::kPull;
  // The lock is deferred because only the waiting path takes pull_.
  std::unique_lock<std::mutex> pull(pull_, std::defer_lock);
  if (wait) {
    pull.lock();
    pullMayRun_ = false;
    // Waiting releases pull_, which lets the thread finish its round and set roundDone_. If the
    // time runs out, the quality is changed anyway.
    pullChanged_.wait_for(pull, std::chrono::milliseconds(env_.timeouts.qualityWaitMs),
                          [this] { return roundDone_ || !videoRunning_; });
  }
  {
    // In the waiting case pull_ is still held here, so the lock order is pull_ and then state_.
    // Code that takes both the other way round could deadlock.
    std::lock_guard<std::mutex> guard(state_);
    // Sequence 0 makes the next GET_FRAME start afresh instead of continuing from a frame of the
    // old quality.
    channels_[channel].lastSequence = 0;
    channels_[channel].storedQuality = quality + 1;
  }
  if (wait) {
    pullMayRun_ = true;
    pull.unlock();
    pullChanged_.notify_all();
  }
  return 1;
}

// Returns the stored form: after SetQuality with 2 this gives 3. A channel out of range gives 0.
int CRecorderSession::GetQuality(int channel) const {
  if (channel < 0 || channel >= kChannelSlots) return 0;
  std::lock_guard<std::mutex> guard(state_);
  return channels_[channel].storedQuality;
}

void CRecorderSession::SetDecryptionKey(int channel, int32_t word1, int32_t word2) {
  if (channel >= 0 && channel < kChannelSlots) decoders_[channel].SetKey(word1, word2);
}

void CRecorderSession::PushThread(std::shared_ptr<Socket> socket) {
  videoThreadId_ = std::this_thread::get_id();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxVideoPacket]);
  std::unique_ptr<DecodedVideoFrame> record(new DecodedVideoFrame());
  const WaitBounds bounds{env_.timeouts.dataWaitMs, &videoStop_};
  bool lost = false;
  while (!videoStop_ && !lost) {
    StreamRead read = ReadPushMessage(*socket, buffer.get(), bounds);
    switch (read.event) {
      case StreamEvent::kHello:
        // The echo is sent from the read buffer, so it must go out before the next read overwrites
        // it.
        lost = WriteAll(*socket, buffer.get(), kPushMessageSize, bounds) != NetStatus::kOk;
        if (lost) Fail("the HELLO echo was not sent");
        break;
      case StreamEvent::kPacket:
        DeliverFrame(read.info, *record);
        break;
      // A dropped packet does not end the stream; the loop goes on with the next message.
      case StreamEvent::kDropped: {
        std::lock_guard<std::mutex> guard(state_);
        ++stats_.packetsDropped;
        lastError_ = PacketCheckText(read.check);
        break;
      }
      case StreamEvent::kEnd:
        // This leaves only the switch; the loop condition then ends the thread without reporting a
        // loss.
        if (videoStop_) break;
        lost = true;
        Fail(read.check != PacketCheck::kOk ? std::string("push stream: ") + PacketCheckText(read.check)
                                            : std::string("push stream: ") + NetStatusText(read.net));
        break;
      default:
        break;
    }
  }
  // The message goes out while the thread id is still set, so a client that stops the stream from
  // its callback is recognised and does not join itself.
  if (lost) Message(SDR_CONNECTION_LOST);
  videoThreadId_ = std::thread::id();
  ThreadEnded(videoRunning_, video_, socket);
}

void CRecorderSession::PullThread(std::shared_ptr<Socket> socket) {
  videoThreadId_ = std::this_thread::get_id();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxVideoPacket]);
  std::unique_ptr<DecodedVideoFrame> record(new DecodedVideoFrame());
  const WaitBounds bounds{env_.timeouts.dataWaitMs, &videoStop_};
  // Each round starts one channel later: list 2, 5, 7 with rotation 1 is asked as 5, 7, 2. A "no
  // frame" reply ends a round early, so a fixed order would favour the first channels.
  size_t rotation = 0;
  bool lost = false;
  std::vector<int> list;
  while (!videoStop_) {
    {
      std::lock_guard<std::mutex> guard(state_);
      list = pullList_;
    }
    const size_t n = list.size();
    // An empty list must not get past here, because the modulo operations below would divide by
    // zero.
    if (n == 0) {
      SleepUnlessStopped(env_.timeouts.pullListEmptyMs);
      continue;
    }
    {
      std::unique_lock<std::mutex> pull(pull_);
      // If a quality change takes longer than this limit, the round runs regardless, so the stream
      // cannot stall for good.
      pullChanged_.wait_for(pull, std::chrono::milliseconds(env_.timeouts.pullMayRunWaitMs),
                            [this] { return pullMayRun_ || videoStop_.load(); });
      roundDone_ = false;
    }
    bool gotFrame = false;
    for (size_t k = 0; k < n && !videoStop_ && !lost; ++k) {
      const int channel = list[(k + rotation) % n];
      std::string request;
      {
        std::lock_guard<std::mutex> guard(state_);
        // The stored value is one above the client's quality, hence the minus one.
        request = GetFrameText(channel, channels_[channel].lastSequence, channels_[channel].storedQuality - 1);
      }
      if (WriteAll(*socket, request.data(), request.size(), bounds) != NetStatus::kOk) {
        lost = !videoStop_;
        if (lost) Fail("GET_FRAME was not sent");
        break;
      }
      StreamRead read = ReadPullReply(*socket, buffer.get(), bounds);
      // No frame ends the whole round, whereas a dropped packet only moves on to the next channel.
      if (read.event == StreamEvent::kNoFrame) break;
      if (read.event == StreamEvent::kEnd) {
        lost = !videoStop_;
        if (lost)
          Fail(read.check != PacketCheck::kOk ? std::string("pull stream: ") + PacketCheckText(read.check)
                                              : std::string("pull stream: ") + NetStatusText(read.net));
        break;
      }
      if (read.event == StreamEvent::kDropped) {
        std::lock_guard<std::mutex> guard(state_);
        ++stats_.packetsDropped;
        lastError_ = PacketCheckText(read.check);
        continue;
      }
      if (read.event == StreamEvent::kPacket) {
        // The channel that was asked for replaces the one in the packet, so delivery uses the
        // client's numbering.
        read.info.channel = uint32_t(channel);
        DeliverFrame(read.info, *record);
        gotFrame = true;
      }
    }
    {
      std::lock_guard<std::mutex> pull(pull_);
      // Reached however the loop above ended, errors included; otherwise SetQuality would wait out
      // its full limit.
      roundDone_ = true;
    }
    pullChanged_.notify_all();
    if (lost) {
      Message(SDR_CONNECTION_LOST);
      break;
    }
    rotation = (rotation + 1) % n;
    // A round that brought nothing ("OK 0", or no OK at all) is followed by a
    // short rest instead of asking again at once.
    if (!gotFrame) SleepUnlessStopped(env_.timeouts.pullRestMs);
  }
  if (!lost) {
    static const char kStop[] = "GET_VIDEO_STOP";
    // The stop flag is usually set by now and would cut the send short, so it is left out of the
    // bounds. The 1000 ms cap keeps the farewell within the default stopGraceMs of 4000.
    WriteAll(*socket, kStop, sizeof kStop - 1, WaitBounds{std::min(env_.timeouts.replyWaitMs, 1000), nullptr});
  }
  videoThreadId_ = std::thread::id();
  ThreadEnded(videoRunning_, video_, socket);
}

void CRecorderSession::DeliverFrame(storage::FrameInfo& info, DecodedVideoFrame& record) {
  if (info.frameType == 0 || info.length == 0 || info.channel >= uint32_t(kChannelSlots)) return;
  const int channel = int(info.channel);
  bool keySeen;
  {
    std::lock_guard<std::mutex> guard(state_);
    // The sequence is stored even for frames that are not delivered, so the next GET_FRAME moves
    // past them.
    channels_[channel].lastSequence = info.sequence;
    if (info.frameType == storage::kFrameTypeKeyVideo) channels_[channel].keySeen = true;
    keySeen = channels_[channel].keySeen;
  }
  Callback<VideoFrameFn> callback;
  {
    std::lock_guard<std::mutex> guard(callbacks_);
    callback = videoCallback_;
  }
  // Nothing is decoded without a callback, or before the channel's first key frame.
  if (info.frameType == storage::kFrameTypeAudio || !keySeen || callback.fn == nullptr) return;

  record.channel = uint16_t(channel);
  record.width = info.width;
  record.height = info.height;
  record.time = storage::FileTimeToSystemTime(info.time);

  const int width = info.width;
  const int height = info.height;
  // The product is formed in 64 bits, so large dimensions cannot wrap round and appear to fit.
  const bool fits = width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 2 <= kPictureBytes;
  DecodedPicture picture;
  // An unknown tag, or 'INT$' without a slot table, keeps this value and counts as not decoded.
  int status = ORV_ERR_FAILED;
  if (info.codecTag == kFourccInt) {
    // The slot decoder is given no buffer size, so the picture must be known to fit beforehand.
    // The channel decoder receives kPictureBytes instead.
    if (!fits) {
      status = ORV_ERR_UNSUPPORTED;
    } else if (env_.intSlots != nullptr) {
      const int result = env_.intSlots->Decode(CDecodeSlotTable::SlotOf(slot_, channel), info.data, record.picture,
                                               width, height, int(info.length));
      status = result == 0 ? ORV_OK : ORV_ERR_FAILED;
      picture = {width, height, kFourccYuy2};
    }
  } else if (IsDispatcherFourcc(info.codecTag)) {
    status = decoders_[channel].Decode(info.codecTag, info.data, record.picture, kPictureBytes, int(info.length), width,
                                       height, picture);
  }
  const bool decoded = status == ORV_OK || status >= ORV_STREAM_UNLOCKED;
  // Only the low byte asks for delivery without a picture: 0x0001 does, 0x0100 does not.
  const bool asked = (info.extra32 & 0xFF) != 0;
  // For this one tag the decoder's result decides what is too large; for the others the size in
  // the frame header does.
  const bool tooLarge = info.codecTag == kFourccIjpg ? status == ORV_ERR_UNSUPPORTED : !fits;
  {
    std::lock_guard<std::mutex> guard(state_);
    if (tooLarge) ++stats_.framesTooLarge;
    if (!decoded) ++stats_.framesNotDecoded;
  }
  if (!decoded && !asked) return;

  record.extra32 = info.extra32;
  record.extra16 = info.extra16;
  record.length = uint16_t(info.length);
  if (!decoded) {
    // Delivered for its extra values only: no picture goes with it.
    record.width = 0;
    record.height = 0;
    record.lockState = LOCK_NONE;
  } else {
    // The decoder's size replaces the header's, since the two may differ.
    record.width = uint16_t(picture.width);
    record.height = uint16_t(picture.height);
    record.lockState = uint32_t(OrvLockStateFromResult(status));
    if (status >= ORV_STREAM_LOCKED) {
      // A locked frame brings no picture: show black, never another
      // channel's picture left in the record.
      Blacken(record.picture, picture.width, picture.height, picture.format);
    } else if (picture.height >= 480 && picture.format == kFourccYuy2) {
      // Pictures of 480 lines or more: the 1/4-1/2-1/4 line blend over the
      // packed picture. A size the blend refuses (taller than it handles)
      // is delivered as decoded.
      const imgproc::Status blended = imgproc::DeinterlaceBlendYuy2(record.picture, picture.width, picture.height);
      (void)blended;
    }
  }
  // No lock is held during the callback. The thread reuses this one record, so the client must
  // copy whatever it wants to keep before returning.
  callback.fn(callback.user, &record);
  std::lock_guard<std::mutex> guard(state_);
  ++stats_.framesDelivered;
}

// No notification is needed as in StopVideoThread: the audio thread waits only on its socket, with
// audioStop_ in its bounds.
void CRecorderSession::StopAudioThread() {
  audioStop_ = true;
  if (std::this_thread::get_id() == audioThreadId_.load()) return;
  std::lock_guard<std::mutex> guard(threads_);
  if (!audioThread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(state_);
    // The video thread signals the same condition variable; the predicate ignores its wake-ups.
    threadEnded_.wait_for(lock, std::chrono::milliseconds(env_.timeouts.stopGraceMs),
                          [this] { return !audioRunning_.load(); });
  }
  if (audioRunning_) {
    std::lock_guard<std::mutex> lock(connections_);
    if (audio_ != nullptr) audio_->Abort();
  }
  audioThread_.join();
}

}  // namespace sdk
