// The MPEG-1 video encoder class of "MPEG1Encoder.dll". The class is declared
// once here for the library and its callers, which link against the library's
// exports (the C++ names are decorated the same way on both sides).
//
// Init(width, height, path, bitrate_hint, reserved) creates the file and
// prepares an MPEG-1 video elementary stream of width x height at 30 frames per
// second; false when the size is out of range (even sizes from 16 x 16 up to
// 4,080 x 4,080), the path is empty or the file cannot be created. The two
// integers are hints the library may ignore (callers pass 32 and 300).
// EncodeVideoFrame(frame) takes one picture of 24-bit BGR, bottom row first,
// width x 3 bytes a row without padding, and appends it; false when not open or
// the frame could not be written. Close() finishes and closes the file (also
// done by the destructor).
#ifndef OUTSIDE_MPEG1_ENCODER_H
#define OUTSIDE_MPEG1_ENCODER_H

#if defined(_WIN32)
#if defined(OUTSIDE_BUILDING_MPEG1ENCODER)
#define MPEG1ENCODER_API __declspec(dllexport)
#else
#define MPEG1ENCODER_API __declspec(dllimport)
#endif
#else
#define MPEG1ENCODER_API
#endif

class MPEG1ENCODER_API CMPEG1Encoder {
 public:
  CMPEG1Encoder();
  ~CMPEG1Encoder();

  bool Init(int width, int height, char* path, int bitrate_hint, int reserved);
  bool EncodeVideoFrame(char* frame);
  void Close();

 private:
  CMPEG1Encoder(const CMPEG1Encoder&);
  CMPEG1Encoder& operator=(const CMPEG1Encoder&);

  struct Impl;
  Impl* impl_;  // the library's own state; the object's size stays one pointer
};

#endif
