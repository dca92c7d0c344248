// The records and codes that pass between the enhancer and the image-processing
// plug-in Pimora. Both modules live in one 32-bit process and build against
// these definitions; every size and offset below is the interface between two
// separately built modules, so each record has its size pinned and a byte form
// (little-endian) that tests compare with bytes written out by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imgproc {

// Numbered calls. Host to plug-in: kCreate..kRequest, kGetSettings. Request
// codes travel inside a PluginRequest. Plug-in to host: the kNtf* codes.
enum PluginCode : uint32_t {
  kPnlCreate = 23001,
  kPnlDestroy = 23002,
  kPnlShow = 23003,
  kPnlEnable = 23004,
  kPnlRequest = 23005,
  kPnlReqFrameReset = 23006,
  kPnlReqFrameOpen = 23007,
  kPnlReqFrame = 23008,
  kPnlGetSettings = 23009,
  kPnlReqSettings = 23010,
  kPnlNtfThumbnail = 23011,
  kPnlNtfOriginal = 23012,
  kPnlNtfFrame = 23013,
  kPnlReqCurrent = 23015,
  kPnlNtfCurrent = 23016,
};

// Which results a request asks for (PluginRequest::flags).
constexpr uint32_t kWantMain = 1;       // kPnlNtfFrame, or kPnlNtfCurrent for kPnlReqCurrent
constexpr uint32_t kWantThumbnail = 2;  // kPnlNtfThumbnail
constexpr uint32_t kWantOriginal = 4;   // kPnlNtfOriginal
constexpr uint32_t kWantMask = 7;

// A procedure of either side (C calling convention): code and two pointers,
// result always 0 and ignored.
using MsgProc = int32_t(uint32_t code, void* a, void* b);

// The procedure block each side hands over (the first word is never touched).
struct MsgProcHolder {
  uint32_t reserved;
  MsgProc* proc;
};

// One request of kPnlRequest; the plug-in copies it (and what it points to).
struct PluginRequest {
  uint32_t code;
  void* data1;
  void* data2;
  uint32_t flags;
};
static_assert(sizeof(void*) != 4 || sizeof(PluginRequest) == 16, "request is 16 bytes in the 32-bit process");
static_assert(sizeof(void*) != 4 || sizeof(MsgProcHolder) == 8, "procedure block is 8 bytes in the 32-bit process");

// The format of a frame request's pixels (data2 of the frame requests).
struct PluginFrameFormat {
  uint32_t reserved;
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;  // 24: RGB24 bottom-up; any other value: YUY2 top-down
  int32_t stride;        // not read: rows are always tightly packed
  uint32_t outputYuy2;   // low byte non-zero: the main result comes back as YUY2
  uint32_t dataSize;     // bytes of pixel data at data1
};
static_assert(sizeof(PluginFrameFormat) == 28, "frame format is 28 bytes");

// The panel's adjustments; the same 36 bytes are stored in the enhancer's settings files.
struct FilterSettings {
  int32_t brightness;       // -100..100
  int32_t contrast;         // -100..100
  int32_t hue;              // -180..180 degrees
  int32_t saturation;       // -100..100
  int32_t gamma;            // 1..50 tenths, 10 neutral
  int32_t gray;             // 0 or 1
  int32_t normalize;        // 0 or 1
  int32_t equalize;         // 0 or 1
  int16_t deinterlaceOn;    // 0 or 1
  int16_t deinterlaceMode;  // 1 BOB, 2 Greedy, 0 never chosen

  static FilterSettings Neutral() { return {0, 0, 0, 0, 10, 0, 0, 0, 0, 0}; }
  bool operator==(const FilterSettings& o) const;
};
static_assert(sizeof(FilterSettings) == 36, "settings block is 36 bytes");
static_assert(offsetof(FilterSettings, deinterlaceOn) == 32 && offsetof(FilterSettings, deinterlaceMode) == 34,
              "deinterlace words at 32 and 34");

enum FilterType : int32_t {
  kFilterSharpen = 1,
  kFilterNoiseReduce = 2,
};

// One element of the filter list.
struct FilterNode {
  int32_t type;  // kFilterSharpen, kFilterNoiseReduce; other types are skipped
  int32_t param1;
  int32_t param2;
  bool operator==(const FilterNode& o) const { return type == o.type && param1 == o.param1 && param2 == o.param2; }
};
static_assert(sizeof(FilterNode) == 12, "filter node is 12 bytes");

// The filter list, oldest element first. It crosses the module boundary as an
// object pointer and the receiver deletes it through the virtual destructor;
// every module allocates from the one process heap (see shared/DESIGN.md).
class CFilterList {
 public:
  CFilterList() = default;
  explicit CFilterList(std::vector<FilterNode> nodes) : nodes_(std::move(nodes)) {}
  virtual ~CFilterList();

  const std::vector<FilterNode>& Nodes() const { return nodes_; }
  std::vector<FilterNode>& Nodes() { return nodes_; }
  size_t Size() const { return nodes_.size(); }

 private:
  std::vector<FilterNode> nodes_;
};

// The standard 40-byte Windows BITMAPINFOHEADER that comes with every result.
struct BitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;

  // A result header: RGB24 (24 bits) or YUY2 (16 bits), 120 pixels per metre.
  static BitmapInfoHeader ForResult(int width, int height, int bitCount);
};
static_assert(sizeof(BitmapInfoHeader) == 40, "bitmap header is 40 bytes");

// Byte forms (little-endian) of the records, as they lie in memory of the 32-bit process.
std::array<uint8_t, 28> EncodeFrameFormat(const PluginFrameFormat& format);
PluginFrameFormat DecodeFrameFormat(const uint8_t* bytes);
std::array<uint8_t, 36> EncodeSettings(const FilterSettings& settings);
FilterSettings DecodeSettings(const uint8_t* bytes);
std::array<uint8_t, 12> EncodeFilterNode(const FilterNode& node);
FilterNode DecodeFilterNode(const uint8_t* bytes);
std::array<uint8_t, 40> EncodeBitmapHeader(const BitmapInfoHeader& header);
// PluginRequest with its pointers as 32-bit addresses (their low 32 bits).
std::array<uint8_t, 16> EncodeRequest(const PluginRequest& request);

}  // namespace imgproc
