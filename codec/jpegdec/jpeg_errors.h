// Error codes of the JPEG decoder library. DecodeFrame reports them in the
// error field of JpegDecodeInfo; inside the decoder they travel as a thrown
// JpegFailure from the check that found the fault to the call's entry.
#pragma once

namespace jpegdec {

enum JpegErrorCode : int {
  kJpegOk = 0,
  kErrHuffmanCounts = -200,     // code counts add up to 256 or more, or do not fit their lengths
  kErrHuffmanIndex = -201,      // Huffman table index 4 or more
  kErrHuffmanLength = -202,     // DHT length below 2, or a table running past its segment
  kErrQuantLength = -203,       // DQT length below 2
  kErrQuantIndex = -204,        // quantisation table index 4 or more
  kErrPrecision = -205,         // sample precision other than 8
  kErrHeight = -206,            // height 0 or above the decoder's maximum
  kErrWidth = -207,             // width 0 or above the decoder's maximum
  kErrComponentCount = -208,    // 5 or more components
  kErrFrameLength = -209,       // frame header length other than 8 + 3 x components
  kErrSegmentLength = -210,     // a skipped segment with a length below 2
  kErrRestartLength = -211,     // DRI length other than 4
  kErrScanLength = -212,        // scan header length or component count
  kErrScanSelector = -213,      // a scan selector naming no (or an already named) component
  kErrArithmetic = -215,        // arithmetic coding
  kErrMarkerSequence = -216,    // marker out of place
  kErrNoStart = -217,           // no start-of-image marker
  kErrFrameType = -218,         // unsupported frame type
  kErrQuantOverrun = -219,      // quantisation table running past its segment
  kErrMemorySlots = -221,       // all memory blocks of the picture in use
  kErrQuantUndefined = -222,    // scan component without a quantisation table
  kErrHuffmanUndefined = -223,  // scan component without its Huffman table
  kErrComponentLayout = -225,   // component count other than 1 or 3
  kErrSampling = -226,          // unsupported sampling factors
  kErrEntropyData = -227,       // bad or missing entropy-coded data
  kErrRestart = -228,           // restart marker missing or out of order
  kErrBlockPosition = -229,     // block outside the coefficient arrays
  kErrSpectral = -230,          // bad spectral selection of a progressive scan
  kErrApproximation = -231,     // bad successive approximation of a progressive scan
  kErrOutOfMemory = -233,       // an allocation failed
  kErrScanLimit = -234,         // more progressive scans than kMaxProgressiveScans
};

struct JpegFailure {
  int code;
};

[[noreturn]] inline void Fail(int code) { throw JpegFailure{code}; }

// Errors found in entropy-coded data: the picture decoded so far is still returned.
inline bool IsEntropyDataError(int code) {
  return code == kErrEntropyData || code == kErrRestart || code == kErrBlockPosition;
}

}  // namespace jpegdec
