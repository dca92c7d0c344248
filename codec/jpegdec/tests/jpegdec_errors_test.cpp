// One crafted file per error code, and the crafted cases of the entropy
// decoder (size categories, runs, restarts, undefined codes).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/jpegdec/testing/jpeg_builder.h"
#include "codec/jpegdec/jpeg_decoder.h"
#include "codec/jpegdec/tesvik_api.h"

namespace {

using jpegtest::BitWriter;
using jpegtest::JpegBuilder;

// Tables of the crafted pictures: DC "0" = size 4, "1" = size 0; AC "0" = end of block.
JpegBuilder& Tables(JpegBuilder& b) { return b.Dqt(0, 16).Dht(0x00, {2}, {4, 0}).Dht(0x10, {1}, {0x00}); }

// Blocks whose DC is 10 (samples 148), the first one carrying the difference.
std::vector<uint8_t> FlatBlocks(int blocks) {
  // The first block takes 6 bits: code 0 for size 4, then 1010 for the difference 10, then 0 for
  // end of block. Each later block takes 2 bits: code 1 for a difference of 0, then end of block.
  // The DC predictor carries the 10 onward, so all blocks come out alike.
  BitWriter w;
  w.Put(0, 1).Put(10, 4).Put(0, 1);
  for (int i = 1; i < blocks; ++i) w.Put(1, 1).Put(0, 1);
  return w.Finish();
}

// Builds a complete baseline grey file. The hook adds segments after the usual tables and before
// the frame header, so a faulty segment is met before any picture size is known.
std::vector<uint8_t> GreyPicture(int width, int height, const std::function<void(JpegBuilder&)>& beforeFrame = {}) {
  JpegBuilder b;
  b.Soi();
  Tables(b);
  if (beforeFrame) beforeFrame(b);
  b.Sof(0xC0, width, height, {{1, 0x11, 0}}).Sos({{1, 0x00}});
  // Block counts round up: a width of 9 needs two blocks per row. For a size of 0 the product is
  // 0, yet FlatBlocks still writes its first block, which does no harm because the header is to be
  // refused.
  b.Raw(FlatBlocks(((width + 7) / 8) * ((height + 7) / 8)));
  return b.Eoi().bytes;
}

// A 16 x 16 4:2:0 frame header with the given parts; tables defined.
JpegBuilder ColourHeader(int lumaSampling = 0x22, int chromaSampling = 0x11, int frameType = 0xC0) {
  // Stops after the frame header, so the caller chooses what follows: a scan, or an end marker
  // where a scan is due. With the default factors the picture is exactly one MCU of four luma
  // blocks and two chroma blocks.
  JpegBuilder b;
  b.Soi();
  Tables(b);
  b.Sof(frameType, 16, 16, {{1, lumaSampling, 0}, {2, chromaSampling, 0}, {3, chromaSampling, 0}});
  return b;
}

// The picture is the bare pointer from DecodeFrame, so it has to be read before TearDown frees the
// decoder.
struct Decoded {
  const uint8_t* picture;
  JpegDecodeInfo info;
};

// The whole struct starts at zero, so a width or height seen after a failure was written by the
// decoder.
Decoded Decode(CJpegDecoder* decoder, const std::vector<uint8_t>& bytes) {
  Decoded d{};
  d.info.format = 0x32595559;
  const int size = static_cast<int>(bytes.size());
  d.picture = DecodeFrame(decoder, bytes.data(), &size, &d.info);
  return d;
}

// Gives each test its own decoder, so no picture or table carries over from another test.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { decoder = InitDecoder(nullptr); }
  void TearDown() override { FreeDecoder(decoder); }
  CJpegDecoder* decoder = nullptr;
};

// The file is made by a function, so it is built when its test runs and not while the static table
// is set up.
struct ErrorCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  int error;
  bool picture;  // whether the rows decoded before the error are returned
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.name; }

// Takes the builder by value, so a chain that began with a temporary can be passed in and
// extended.
std::vector<uint8_t> Concat(JpegBuilder b, const std::vector<uint8_t>& tail) { return b.Raw(tail).bytes; }

// Where a picture is expected, the fault comes after a scan was accepted. Where none is expected,
// the file is refused in its headers or before its first scan. The order of the decoder's checks
// matters, since a file can break more than one rule.
const ErrorCase kErrorCases[] = {
    {"counts sum to 256",
     [] {
       // 200 codes of 15 bits and 56 of 16 bits fit easily into the code space, so the total of
       // 256 symbols is what gets the table refused.
       return GreyPicture(8, 8, [](JpegBuilder& b) {
         std::vector<int> counts(16, 0);
         counts[14] = 200;
         counts[15] = 56;
         b.Dht(0x11, counts, std::vector<int>(256, 1));
       });
     },
     -200, false},
    {"codes that do not fit their length",
     [] { return GreyPicture(8, 8, [](JpegBuilder& b) {
            // One bit has just two patterns, so three codes of length 1 cannot exist.
            b.Dht(0x01, {3}, {0, 1, 2});
          }); }, -200, false},
    {"over-subscribed long codes",
     [] {
       return GreyPicture(8, 8, [](JpegBuilder& b) {
         std::vector<int> counts(16, 0);
         counts[0] = 1;
         counts[8] = 255;
         b.Dht(0x01, counts, std::vector<int>(256, 3));
       });
     },
     -200, false},
    {"Huffman class byte 0x14", [] { return GreyPicture(8, 8, [](JpegBuilder& b) { b.Dht(0x14, {1}, {0}); }); }, -201,
     false},
    {"DHT length 1", [] { return GreyPicture(8, 8, [](JpegBuilder& b) { b.Segment(0xC4, {}, 1); }); }, -202, false},
    {"Huffman table past its segment",
     [] {
       return GreyPicture(8, 8, [](JpegBuilder& b) {
         // The counts promise two symbols of 1 bit, but a single symbol byte follows. Reading the
         // second would run into the next segment.
         b.Segment(0xC4, {0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7});
       });
     },
     -202, false},
    {"DQT length 1", [] { return GreyPicture(8, 8, [](JpegBuilder& b) { b.Segment(0xDB, {}, 1); }); }, -203, false},
    {"DQT index 4", [] { return GreyPicture(8, 8, [](JpegBuilder& b) { b.Dqt(4); }); }, -204, false},
    {"12-bit precision",
     [] {
       auto bytes = GreyPicture(8, 8);
       // The frame header's precision byte follows FF C0 and its length.
       for (size_t i = 0; i + 4 < bytes.size(); ++i)
         if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
           bytes[i + 4] = 12;
           break;
         }
       return bytes;
     },
     -205, false},
    {"height 0", [] { return GreyPicture(8, 0); }, -206, false},
    {"height above 8192", [] { return GreyPicture(8, 8193); }, -206, false},
    {"width 0", [] { return GreyPicture(0, 8); }, -207, false},
    {"width above 8192 by one", [] { return GreyPicture(8193, 8); }, -207, false},
    {"width above 8192", [] { return GreyPicture(9000, 8); }, -207, false},
    {"five components",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // Five components have a code of their own; two and four, further down, give -225.
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}, {5, 0x11, 0}});
       return b.Eoi().bytes;
     },
     -208, false},
    {"frame length mismatch",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // One component needs 6 + 3 payload bytes, and here there are 10. The extra zero makes the
       // length 12 instead of 11.
       b.Segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0});
       return b.Eoi().bytes;
     },
     -209, false},
    {"APP0 length 1", [] { return GreyPicture(8, 8, [](JpegBuilder& b) { b.Segment(0xE0, {}, 1); }); }, -210, false},
    {"DRI length 5", [] { return GreyPicture(8, 8, [](JpegBuilder& b) {
                            // Three payload bytes give length 5, while a restart interval takes
                            // two bytes and length 4.
                            b.Segment(0xDD, {0, 1, 0});
                          }); }, -211, false},
    {"scan of 0 components",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
       // The length of 6 is right for a component count of 0, so the count itself is the fault.
       b.Segment(0xDA, {0, 0, 63, 0});
       return b.Eoi().bytes;
     },
     -212, false},
    {"scan with more components than the frame",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
       // Components 2 and 3 are not in the frame either, but the expected -212 shows that the
       // count is checked before the selectors.
       b.Sos({{1, 0}, {2, 0}, {3, 0}});
       return b.Eoi().bytes;
     },
     -212, false},
    {"scan selector naming no component",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
       b.Sos({{9, 0}});
       return b.Eoi().bytes;
     },
     -213, false},
    {"duplicate scan selector",
     [] {
       // Three selectors match the frame's count, so the repeated component 1 is what is refused.
       return ColourHeader().Sos({{1, 0}, {1, 0}, {2, 0}}).Eoi().bytes;
     },
     -213, false},
    {"arithmetic frame", [] { return ColourHeader(0x22, 0x11, 0xC9).Eoi().bytes; }, -215, false},
    {"arithmetic conditioning", [] { return GreyPicture(8, 8, [](JpegBuilder& b) {
                                       b.Segment(0xCC, {0, 0});
                                     }); }, -215,
     false},
    {"RST0 between segments", [] { return GreyPicture(8, 8, [](JpegBuilder& b) {
                                     // A restart marker has a place only inside entropy data, not
                                     // among the header segments.
                                     b.Raw({0xFF, 0xD0});
                                   }); }, -216,
     false},
    {"EOI where the first scan is due", [] { return ColourHeader().Eoi().bytes; }, -216, false},
    {"one scan per component, second scan missing",
     [] {
       // 0xAA is the bit pair 10 four times, each a DC difference of 0 and an end of block. At 1x1
       // sampling the 16 x 16 luma plane has exactly these four blocks, so the first scan is
       // complete. The data then stops where a scan for component 2 is due, and the luma decoded
       // so far is still returned.
       return Concat(ColourHeader(0x11).Sos({{1, 0}}), BitWriter().Put(0xAA, 8).Finish());
     },  // four blocks of DC 0
     -216, true},
    {"no start of image",
     [] {
       return std::vector<uint8_t>{0x12, 0x34, 0x56};
     },
     -217, false},
    {"empty input", [] { return std::vector<uint8_t>{}; }, -217, false},
    {"512 bytes before the start",
     [] {
       // Puts the start marker at offset 512, one byte past the last accepted place;
       // StartOfImageAfterGarbage covers 511.
       std::vector<uint8_t> b(512, 0x20);
       auto p = GreyPicture(8, 8);
       b.insert(b.end(), p.begin(), p.end());
       return b;
     },
     -217, false},
    {"start after garbage without a marker", [] { return std::vector<uint8_t>{0x00, 0xFF, 0xD8, 0x00, 0xFF, 0xD9}; },
     -217, false},
    {"lossless frame", [] { return ColourHeader(0x22, 0x11, 0xC3).Eoi().bytes; }, -218, false},
    {"scan where the frame is due",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // The scan names component 1 before any frame header has defined it.
       b.Sos({{1, 0}});
       return b.Eoi().bytes;
     },
     -218, false},
    {"quantisation table past its segment",
     [] { return GreyPicture(8, 8, [](JpegBuilder& b) { b.Segment(0xDB, std::vector<uint8_t>(64, 1)); }); }, -219,
     false},
    {"quantisation table not defined",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // Index 1 is a valid table number, but Tables defines table 0 alone.
       b.Sof(0xC0, 8, 8, {{1, 0x11, 1}});
       b.Sos({{1, 0}});
       return b.Eoi().bytes;
     },
     -222, false},
    {"quantisation index out of range",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // An index of 200 must be refused before it is used to look up a table.
       b.Sof(0xC0, 8, 8, {{1, 0x11, 200}});
       b.Sos({{1, 0}});
       return b.Eoi().bytes;
     },
     -222, false},
    {"AC table not defined",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
       // The low four bits choose AC table 1, which is missing, while DC table 0 is present.
       b.Sos({{1, 0x01}});
       return b.Eoi().bytes;
     },
     -223, false},
    {"DC table index out of range",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
       // Asks for DC table 15, which has to be caught as out of range and not looked up.
       b.Sos({{1, 0xF0}});
       return b.Eoi().bytes;
     },
     -223, false},
    {"two components",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}});
       return b.Eoi().bytes;
     },
     -225, false},
    {"four components (CMYK)",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC2, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}});
       return b.Eoi().bytes;
     },
     -225, false},
    {"4:1:1 sampling", [] { return ColourHeader(0x41).Eoi().bytes; }, -226, false},
    {"chroma sampled 2x1", [] { return ColourHeader(0x22, 0x21).Eoi().bytes; }, -226, false},
    {"zero sampling factor", [] { return ColourHeader(0x20, 0x11).Eoi().bytes; }, -226, false},
    {"grey with zero sampling factor",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // The horizontal factor is 0 and the vertical one 1. A grey picture does not escape the
       // check, although its sampling has nothing to be relative to.
       b.Sof(0xC0, 8, 8, {{1, 0x01, 0}});
       b.Sos({{1, 0}});
       return b.Eoi().bytes;
     },
     -226, false},
    {"AC run past position 63",
     [] {
       JpegBuilder b;
       // The AC codes are 00 for end of block and 01 for 0xF1, a run of 15 zeros and then a value
       // of size 1.
       b.Soi().Dqt(0).Dht(0x00, {1}, {0}).Dht(0x10, {0, 2}, {0x00, 0xF1});
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
       BitWriter w;
       w.Put(0, 1);
       // Each round moves on by 16 positions. From position 1 the values land at 16, 32 and 48;
       // the fourth would land at 64, outside the block.
       for (int i = 0; i < 5; ++i) w.Put(1, 2).Put(1, 1);
       return b.Raw(w.Finish()).Eoi().bytes;
     },
     -227, true},
    {"DC size category 12",
     [] {
       JpegBuilder b;
       b.Soi().Dqt(0).Dht(0x00, {1}, {12}).Dht(0x10, {1}, {0x00});
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
       // All 12 value bits and an end of block are there, so the error comes from the size
       // category and not from data running out. Baseline DC differences go up to category 11.
       return b.Raw(BitWriter().Put(0, 1).Put(0x800, 12).Put(0, 1).Finish()).Eoi().bytes;
     },
     -227, true},
    {"DC size category 255",
     [] {
       JpegBuilder b;
       b.Soi().Dqt(0).Dht(0x00, {1}, {255}).Dht(0x10, {1}, {0x00});
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
       // 40 zero bytes hold 320 bits, more than the code and 255 value bits would take, so running
       // out of data is not the cause here either.
       return b.Raw(std::vector<uint8_t>(40, 0)).Eoi().bytes;
     },
     -227, true},
    {"AC size category 11",
     [] {
       JpegBuilder b;
       b.Soi().Dqt(0).Dht(0x00, {1}, {0}).Dht(0x10, {2}, {0x00, 0x0B});
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
       // Code 1 stands for symbol 0x0B, run 0 and size 11, one above the baseline limit of 10 for
       // AC values. Its 11 bits are supplied in full.
       return b.Raw(BitWriter().Put(0, 1).Put(1, 1).Put(0x400, 11).Put(0, 1).Finish()).Eoi().bytes;
     },
     -227, true},
    // A pattern that is no code of the table ('11' where the AC table has
    // only '00') reads as symbol 0, here the end of block: no error.
    {"code not in the table reads as symbol 0",
     [] {
       JpegBuilder b;
       b.Soi().Dqt(0).Dht(0x00, {1}, {0}).Dht(0x10, {0, 1}, {0x00});
       b.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
       return b.Raw(BitWriter().Put(0, 1).Put(3, 2).Finish()).Eoi().bytes;
     },
     0, true},
    {"entropy data ends early",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       b.Sof(0xC0, 64, 64, {{1, 0x11, 0}}).Sos({{1, 0}});
       auto data = FlatBlocks(64);
       // Four bytes are 32 bits: 6 for the first block and 2 for each of 13 more. The data thus
       // ends after 14 of the 64 blocks.
       data.resize(4);
       return b.Raw(data).Eoi().bytes;
     },
     -227, true},
    {"restart marker skipped",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // An interval of 1 puts each of the four blocks into its own restart interval.
       b.Dri(1).Sof(0xC0, 32, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
       const auto block = FlatBlocks(1);
       // The markers run RST0, RST1, RST3, so the third one does not match the expected RST2.
       // Blocks before it are kept.
       return b.Raw(block)
           .Raw({0xFF, 0xD0})
           .Raw(block)
           .Raw({0xFF, 0xD1})
           .Raw(block)
           .Raw({0xFF, 0xD3})
           .Raw(block)
           .Eoi()
           .bytes;
     },
     -228, true},
    {"progressive AC scan of two components",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // Progressive AC scans may hold a single component; interleaving is allowed for DC scans.
       b.Sof(0xC2, 16, 16, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}}).Sos({{2, 0}, {3, 0}}, 1, 63);
       return b.Eoi().bytes;
     },
     -230, false},
    {"progressive Se below Ss",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // The band would start at coefficient 5 and end at 4, so it is empty.
       b.Sof(0xC2, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}}, 5, 4);
       return b.Eoi().bytes;
     },
     -230, false},
    {"progressive DC scan with Se 63",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // A progressive DC scan must end at coefficient 0. The builder's default end of 63 suits
       // sequential scans.
       b.Sof(0xC2, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}}, 0, 63);
       return b.Eoi().bytes;
     },
     -230, false},
    {"refinement with Ah 2 and Al 0",
     [] {
       JpegBuilder b;
       b.Soi();
       Tables(b);
       // A refinement scan adds exactly one bit, so Ah must be Al + 1; going from 2 to 0 would
       // skip a bit.
       b.Sof(0xC2, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}}, 1, 63, 0x20);
       return b.Eoi().bytes;
     },
     -231, false},
    {"refinement symbol of size 2",
     [] {
       JpegBuilder b;
       b.Soi();
       // Adds AC table 1, whose single code 0 gives symbol 0x02: run 0, size 2.
       Tables(b).Dht(0x11, {1}, {0x02});
       // Ah 1 and Al 0 are a valid pair, so the scan header passes and the fault is found in the
       // entropy data. A refinement symbol can have size 0 or 1, because a newly set coefficient
       // is plus or minus one step.
       b.Sof(0xC2, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0x01}}, 1, 63, 0x10);
       return b.Raw(BitWriter().Put(0, 1).Put(0, 2).Finish()).Eoi().bytes;
     },
     -227, true},
};

// Joins the fresh decoder of the fixture with one row of the table.
class ErrorCodes : public DecoderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorCodes, CraftedFileGivesItsCode) {
  const Decoded d = Decode(decoder, GetParam().make());
  EXPECT_EQ(GetParam().error, d.info.error);
  EXPECT_EQ(GetParam().picture, d.picture != nullptr);
  // A refused file must not report a size, or a caller could take the null picture for one of that
  // size.
  if (!d.picture) {
    EXPECT_EQ(0, d.info.width);
    EXPECT_EQ(0, d.info.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorCodes, ::testing::ValuesIn(kErrorCases));

// The memory-block limits cannot be reached by any file; a seam lowers them.
TEST(MemoryBlocks, SlotsExhaustedAndAllocationFailure) {
  // The first case allows no slots but any number of bytes, the second enough slots but 16 bytes.
  // Each limit is reached alone and has its own code.
  struct Case {
    int slots;
    size_t bytes;
    int error;
  } cases[] = {{0, SIZE_MAX, -221}, {100, 16, -233}};
  for (const Case& c : cases) {
    CJpegDecoder decoder;
    decoder.MemoryBlocksForTest().SetLimitsForTest(c.slots, c.bytes);
    int width = 0, height = 0, error = 0;
    const auto bytes = GreyPicture(8, 8);
    EXPECT_EQ(nullptr, decoder.Decode(bytes.data(), bytes.size(), width, height, error));
    EXPECT_EQ(c.error, error);
    // A failed decode must give back the slots it took before the failure.
    EXPECT_EQ(0, decoder.MemoryBlocksForTest().SlotsInUse());
  }
}

// The DC value 10 times the quantiser step 16 is 160. The inverse transform divides a lone DC by
// 8, giving 20, and the level shift adds 128.
TEST_F(DecoderTest, FlatBlockWithDcTenGivesSamples148) {
  const Decoded d = Decode(decoder, GreyPicture(8, 8));
  ASSERT_NE(nullptr, d.picture);
  EXPECT_EQ(0, d.info.error);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(148, d.picture[2 * i]);
    EXPECT_EQ(128, d.picture[2 * i + 1]);  // grey pictures get neutral chroma
  }
}

// Zero runs: ZRL at position 48 is accepted, at 49 it runs past the block.
TEST_F(DecoderTest, ZeroRunLimits) {
  auto picture = [](bool pastEnd) {
    JpegBuilder b;
    // Three AC codes of 2 bits: 00 is end of block, 01 is ZRL (16 zeros), and 10 is 0xE1, a run of
    // 14 and then a value of size 1.
    b.Soi().Dqt(0).Dht(0x00, {1}, {0}).Dht(0x10, {0, 3}, {0x00, 0xF0, 0xE1});
    b.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
    BitWriter w;
    w.Put(0, 1).Put(1, 2).Put(1, 2);  // DC 0, ZRL at 1 and 17: k = 33
    if (pastEnd) {
      // The first ZRL moves from 33 to 49, which is still inside the block. The second would move
      // to 65, past the end at 64.
      w.Put(1, 2).Put(1, 2);  // ZRL at 33, then ZRL at 49
    } else {
      // From 33, a run of 14 puts the value at 47 and leaves the position at 48. ZRL then reaches
      // 64 exactly, so the block is full and no end-of-block code follows.
      w.Put(2, 2).Put(1, 1).Put(1, 2);  // run 14 to 47 with +1, ZRL at 48
    }
    return b.Raw(w.Finish()).Eoi().bytes;
  };
  EXPECT_EQ(0, Decode(decoder, picture(false)).info.error);
  EXPECT_EQ(-227, Decode(decoder, picture(true)).info.error);
}

// An end of block at position 1 leaves the block flat although the block
// before it in the same buffer had a coefficient at 63.
TEST_F(DecoderTest, EndOfBlockClearsTheCoefficientsOfTheBlockBefore) {
  JpegBuilder b;
  b.Soi().Dqt(0).Dht(0x00, {1}, {0}).Dht(0x10, {0, 3}, {0x00, 0xF0, 0xE1});
  b.Sof(0xC0, 16, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
  BitWriter w;
  // Three ZRLs lead from position 1 to 49, and the run of 14 puts +1 at 63. That fills the block,
  // so the next bit already belongs to the second block.
  w.Put(0, 1).Put(1, 2).Put(1, 2).Put(1, 2).Put(2, 2).Put(1, 1);  // coefficient 63 = +1 (times 16)
  w.Put(0, 1).Put(0, 2);                                          // DC 0, end of block
  const Decoded d = Decode(decoder, b.Raw(w.Finish()).Eoi().bytes);
  ASSERT_NE(nullptr, d.picture);
  ASSERT_EQ(0, d.info.error);
  // Shows that the first block really held its coefficient. Without this, the check on the second
  // block would also pass if the coefficient had been dropped.
  bool firstVaries = false;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      firstVaries |= d.picture[(y * 16 + x) * 2] != d.picture[0];
      // The second block starts 8 pixels to the right. With DC 0 and no other coefficient its luma
      // is 128, so anything else would be left over from the first block.
      EXPECT_EQ(128, d.picture[(y * 16 + 8 + x) * 2]);
    }
  }
  EXPECT_TRUE(firstVaries);
}

TEST_F(DecoderTest, RestartEveryBlockInOrder) {
  JpegBuilder b;
  b.Soi();
  Tables(b);
  b.Dri(1).Sof(0xC0, 32, 8, {{1, 0x11, 0}}).Sos({{1, 0}});
  // Each interval repeats the difference 10. If the predictor were not reset, the four blocks
  // would climb through 148, 168, 188 and 208.
  const auto block = FlatBlocks(1);
  b.Raw(block).Raw({0xFF, 0xD0}).Raw(block).Raw({0xFF, 0xD1}).Raw(block).Raw({0xFF, 0xD2}).Raw(block).Eoi();
  const Decoded d = Decode(decoder, b.bytes);
  ASSERT_NE(nullptr, d.picture);
  EXPECT_EQ(0, d.info.error);
  for (int i = 0; i < 32 * 8; ++i) ASSERT_EQ(148, d.picture[2 * i]) << i;  // predictor reset at each marker
}

TEST_F(DecoderTest, StartOfImageAfterGarbage) {
  struct Case {
    // The 511-byte prefix puts the start marker at the last accepted offset, and 512 is one too
    // far. The short prefix holds 0xFF bytes that lead to no marker, and the search has to go on
    // past them.
    std::vector<uint8_t> prefix;
    int error;
  } cases[] = {{std::vector<uint8_t>(511, 0x20), 0}, {{0xFF, 0xFF, 0x00}, 0}, {std::vector<uint8_t>(512, 0x20), -217}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.prefix;
    const auto picture = GreyPicture(8, 8);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    EXPECT_EQ(c.error, Decode(decoder, bytes).info.error) << c.prefix.size();
  }
}

TEST_F(DecoderTest, SegmentsThatAreAcceptedAndSkipped) {
  // Two tables in one DHT, 16-bit DQT entries at index 3, an empty COM
  // segment and fill bytes before a marker code.
  JpegBuilder b;
  // Three fill bytes stand before the comment marker. The comment has length 2, the smallest valid
  // one, and so no content to skip.
  b.Soi().Raw({0xFF, 0xFF, 0xFF}).Segment(0xFE, {});
  // The high four bits select 16-bit entries and the low four bits table 3. Each entry is stored
  // high byte first, so the bytes 0 and 16 mean 16.
  std::vector<uint8_t> dqt = {0x13};
  for (int i = 0; i < 64; ++i) dqt.insert(dqt.end(), {0, 16});
  b.Segment(0xDB, dqt);
  // The second table starts right after the last symbol of the first, so the reader must go on
  // until the segment is used up. Both tables hold the same codes as Tables, which lets FlatBlocks
  // be read with them.
  b.Segment(0xC4, {0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4,   0,
                   0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
  // The component uses quantisation table 3, so the sample value of 148 below depends on the
  // 16-bit entries being read correctly.
  b.Sof(0xC0, 8, 8, {{1, 0x11, 3}}).Sos({{1, 0}}).Raw(FlatBlocks(1)).Eoi();
  const Decoded d = Decode(decoder, b.bytes);
  ASSERT_NE(nullptr, d.picture);
  EXPECT_EQ(0, d.info.error);
  EXPECT_EQ(148, d.picture[0]);
}

// The width of 0 is refused before the picture memory is touched. The first pointer is read again
// after the failed call, so that call must neither free nor overwrite the earlier picture.
TEST_F(DecoderTest, FailedHeaderKeepsThePreviousPicture) {
  const Decoded good = Decode(decoder, GreyPicture(8, 8));
  ASSERT_NE(nullptr, good.picture);
  const Decoded bad = Decode(decoder, GreyPicture(0, 8));
  EXPECT_EQ(nullptr, bad.picture);
  EXPECT_EQ(148, good.picture[0]);
}

}  // namespace
