/* Sedrin.dll: live video and audio from recorders (over TCP) and IP cameras
 * (JPEG snapshots over HTTP), decoded and handed to the caller's callbacks.
 *
 * Calling order for a recorder:
 *   OrvInitialize, OrvOpenSocket, OrvSetMessageCALLBACK, OrvConnect, OrvLogin,
 *   OrvAvailableCameras, OrvSetupStreaming, [OrvSetDecryptionKey,
 *   OrvSetQuality], OrvStartStreaming ... OrvStopStreaming, OrvDisconnect,
 *   OrvCloseSocket, OrvCleanup.
 *   Audio: OrvSetAudioCALLBACK, OrvStartAudio ... OrvStopAudio.
 * For an IP camera:
 *   OrvIPCamOpenSocket, OrvSetIPCamInfo, [OrvSetIPCamWWWAcount],
 *   OrvIPCamSetupStreaming, OrvIPCamTest (must succeed before polling runs),
 *   OrvIPCamStart, OrvIPCamContin (cameras start paused), OrvIPCamPause /
 *   OrvIPCamContin, OrvIPCamStop, OrvIPCamCloseSocket.
 *
 * Threads: callbacks run on the library's own threads (video on a session's
 * streaming thread or a camera's poll thread, audio on the session's audio
 * thread, messages on whichever thread met the event). The records they get
 * belong to the library and are valid only during the call. A callback must
 * not close its own handle (OrvCloseSocket / OrvIPCamCloseSocket from inside
 * a callback is refused with SDR_NULL_HANDLE); it may stop streaming.
 *
 * Handles are checked: an unknown or closed handle gives SDR_NULL_HANDLE (200)
 * or the function's "nothing" value, never a crash.
 *
 * Passwords: the recorder login sends the password Base64-encoded, and
 * camera and proxy credentials go as HTTP Basic authentication, which is
 * also Base64. That is an encoding, not encryption: anyone who can watch the
 * network can read them. Use these connections only on networks you trust
 * (or inside a VPN). */
#ifndef SDK_SEDRIN_H
#define SDK_SEDRIN_H

#include <stdint.h>

#if defined(_WIN32)
#define SEDRIN_API __stdcall
#define SEDRIN_CALLBACK __stdcall
#else
#define SEDRIN_API
#define SEDRIN_CALLBACK
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ORV_HANDLE;

/* Results of the session functions and codes of the message callback. */
enum SdkResult {
  SDR_OK = 0,
  SDR_NULL_HANDLE = 200,    /* null, unknown or closed handle */
  SDR_CONNECT_FAILED = 300, /* no connection, or negotiation failed; a camera URL that cannot be used */
  SDR_LOGIN_REFUSED = 400,  /* login or stream refused; credentials too long */
  SDR_LOGIN_OK = 450,
  SDR_PTZ_FAILED = 500,
  SDR_PTZ_CONNECTED = 550,
  SDR_NO_CAMERA = 600,       /* channel not available to the user */
  SDR_CONNECTION_LOST = 700, /* a stream connection was lost (message callback only) */
  SDR_NO_VERSION = 725,      /* the server did not answer "OK" to the version query */
  SDR_BAD_VERSION = 750,
  SDR_PROXY_AUTH = 1015 /* the HTTP proxy asks for Basic credentials: call OrvSetProxyAuth and connect again */
};

/* Results of a camera fetch: OrvIPCamTest and the camera's message callback. */
enum IPCamResult {
  SDR_CAM_DECODED = 0,            /* one fetch: picture decoded (OrvIPCamTest reports SDR_CAM_OK) */
  SDR_CAM_NOT_MODIFIED = 3,       /* 304: the picture has not changed */
  SDR_CAM_PROXY_STOPPED = 8,      /* the proxy asks for credentials and none were given: the camera stopped */
  SDR_CAM_PROXY_CREDENTIALS = 10, /* the proxy asks for credentials: those of OrvSetProxyAuth are sent next */
  SDR_CAM_AUTH = 11000,           /* the camera asks for Basic authentication: sent from the next fetch on */
  SDR_CAM_FORBIDDEN = 11001,      /* the camera answered 403 */
  SDR_CAM_BAD_CONTENT = 11002,    /* not a single JPEG picture */
  SDR_CAM_NOT_FOUND = 11003,      /* 404 */
  SDR_CAM_BAD_REQUEST = 11004,    /* 400 */
  SDR_CAM_SEND_FAILED = 11005,    /* the request could not be sent */
  SDR_CAM_OK = 11006,             /* OrvIPCamTest: one picture fetched and decoded */
  SDR_CAM_TOO_LARGE = 11007,      /* the body does not fit the buffer */
  SDR_CAM_FAILED = -1,            /* another status, a failed read, or a picture that cannot be decoded */
  SDR_CAM_NO_CONNECTION = -4      /* the camera (or the proxy) cannot be reached */
};

/* Sizes of the caller's buffers. */
#define ORV_SERVER_NAME_BYTES 10 /* OrvGetServerName */
#define ORV_CAMERA_NAME_BYTES 96 /* OrvGetCameraName */
#define ORV_PROXY_NAME_BYTES 128 /* OrvGetProxyServerName */
#define ORV_CONFIG_BYTES 11552   /* OrvRemoteGetConfig, OrvRemoteSetConfig */
#define ORV_MAX_PROXY_CREDENTIAL 255
#define ORV_MAX_CAMERA_CREDENTIAL 63

typedef struct {
  uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} OrvSystemTime;

/* A decoded video frame: a YUY2 picture of width x height pixels, top row
 * first ('MP42' streams: the codec's 'RGB2' output). */
typedef struct {
  uint16_t channel; /* from 0; a camera: the id of its IPCamInfo */
  uint16_t width;   /* 0 when the frame carries no picture */
  uint16_t height;
  uint16_t length; /* compressed length, low 16 bits */
  OrvSystemTime time;
  uint32_t extra32;
  uint16_t extra16;
  uint8_t reserved[2];
  uint32_t lockState; /* 0 none, 17 unlocked with the key words, 1 locked */
  uint8_t picture[720 * 576 * 2];
} DecodedVideoFrame;

/* Decoded audio: 16-bit PCM at 8,000 samples per second ("878$"), or raw
 * data passed through ("INT$"). */
typedef struct {
  uint8_t reserved0[4];
  uint32_t fourcc;
  uint16_t length; /* bytes in samples */
  uint8_t reserved1[24];
  uint8_t samples[64002];
} DecodedAudioFrame;

/* An IP camera, passed by value to OrvSetIPCamInfo. */
typedef struct {
  char url[1024];    /* "[http://]host[:port][/path]" */
  int32_t id;        /* the channel number of its frames */
  int32_t frameRate; /* default 30 */
  int32_t pacing;    /* 0: every 1000 / rate - 10 ms, 1: every rate ms, 2: every 23 ms, other: 33 ms */
  int32_t reserved[3];
} IPCamInfo;

/* The sizes are part of the interface. */
typedef char OrvCheckVideoFrameSize[sizeof(DecodedVideoFrame) == 829476 ? 1 : -1];
typedef char OrvCheckAudioFrameSize[sizeof(DecodedAudioFrame) == 64036 ? 1 : -1];
typedef char OrvCheckIPCamInfoSize[sizeof(IPCamInfo) == 1048 ? 1 : -1];

typedef void(SEDRIN_CALLBACK* VideoFrameCallback)(ORV_HANDLE handle, DecodedVideoFrame* frame);
typedef void(SEDRIN_CALLBACK* AudioFrameCallback)(ORV_HANDLE handle, DecodedAudioFrame* frame);
typedef void(SEDRIN_CALLBACK* MessageCallback)(ORV_HANDLE handle, int code);

/* Set-up: once per process, before the first connection (SDR_CONNECT_FAILED
 * when Windows Sockets cannot be started); OrvCleanup closes every handle
 * still open. */
int SEDRIN_API OrvInitialize(void);
int SEDRIN_API OrvCleanup(void);

/* Recorder sessions (at most 32 open at a time). */
ORV_HANDLE SEDRIN_API OrvOpenSocket(unsigned int value);
int SEDRIN_API OrvCloseSocket(ORV_HANDLE* handle);
int SEDRIN_API OrvSetMessageCALLBACK(ORV_HANDLE handle, MessageCallback callback);
int SEDRIN_API OrvConnect(ORV_HANDLE handle, const char* host, int port);
int SEDRIN_API OrvDisconnect(ORV_HANDLE handle);
int SEDRIN_API OrvLogin(ORV_HANDLE handle, const char* user, const char* password, int push);
int SEDRIN_API OrvPseudoLogin(ORV_HANDLE handle, const char* user, const char* password);
int SEDRIN_API OrvLogout(void);
int SEDRIN_API OrvSetProxyAuth(const char* user, const char* password, int enable);
int SEDRIN_API OrvGetProxyServerName(ORV_HANDLE handle, char* buffer);
int SEDRIN_API OrvGetServerName(ORV_HANDLE handle, char* buffer, int* length);
int SEDRIN_API OrvGetCameraName(ORV_HANDLE handle, int channel, char* buffer, int* length);
int SEDRIN_API OrvAvailableCameras(ORV_HANDLE handle, unsigned int* mask, unsigned int* rights);
int SEDRIN_API OrvQueryService(ORV_HANDLE handle, const char* name);
int SEDRIN_API OrvGetUserRight(ORV_HANDLE handle);
int SEDRIN_API OrvGetUserAccessTime(ORV_HANDLE handle);
int SEDRIN_API OrvCheckServerType(ORV_HANDLE handle);

/* Video. */
int SEDRIN_API OrvSetupStreaming(ORV_HANDLE handle, VideoFrameCallback callback);
int SEDRIN_API OrvStartStreaming(ORV_HANDLE handle, unsigned int mask, int push, int a, int b);
int SEDRIN_API OrvStopStreaming(ORV_HANDLE handle);
int SEDRIN_API OrvGetQuality(ORV_HANDLE handle, int channel);
int SEDRIN_API OrvSetQuality(ORV_HANDLE handle, int channel, int quality, int noWait);
int SEDRIN_API OrvSetDecryptionKey(ORV_HANDLE handle, int channel, int key1, int key2);

/* Audio. */
int SEDRIN_API OrvSetAudioCALLBACK(ORV_HANDLE handle, AudioFrameCallback callback);
int SEDRIN_API OrvStartAudio(ORV_HANDLE handle, int channel, int type);
int SEDRIN_API OrvStopAudio(ORV_HANDLE handle);

/* PTZ. OrvPtzStatus's two integers stay readable after the handle closes. */
int SEDRIN_API OrvPtzConnect(ORV_HANDLE handle, int channel);
int* SEDRIN_API OrvPtzStatus(ORV_HANDLE handle);
int SEDRIN_API OrvPtzControl(ORV_HANDLE handle, int type, int a, int b);
unsigned int SEDRIN_API OrvAvailablePTZs(ORV_HANDLE handle);
int SEDRIN_API OrvPtzDisconnect(ORV_HANDLE handle);

/* Configuration (buffers of ORV_CONFIG_BYTES). */
int SEDRIN_API OrvRemoteGetConfig(ORV_HANDLE handle, unsigned char* buffer, int* model, int* number);
int SEDRIN_API OrvRemoteSetConfig(ORV_HANDLE handle, const unsigned char* buffer);
int SEDRIN_API OrvRealTimeAdjust(ORV_HANDLE handle, int a, int b, int c);

/* IP cameras. */
ORV_HANDLE SEDRIN_API OrvIPCamOpenSocket(void);
int SEDRIN_API OrvSetIPCamInfo(ORV_HANDLE handle, IPCamInfo info);
int SEDRIN_API OrvSetIPCamWWWAcount(ORV_HANDLE handle, const char* user, const char* password);
int SEDRIN_API OrvSetIPCamMessageCALLBACK(ORV_HANDLE handle, MessageCallback callback);
int SEDRIN_API OrvIPCamSetupStreaming(ORV_HANDLE handle, VideoFrameCallback callback);
int SEDRIN_API OrvIPCamTest(ORV_HANDLE handle);
int SEDRIN_API OrvIPCamStart(ORV_HANDLE handle);
int SEDRIN_API OrvIPCamStop(ORV_HANDLE handle);
int SEDRIN_API OrvIPCamPause(ORV_HANDLE handle);
int SEDRIN_API OrvIPCamContin(ORV_HANDLE handle);
int SEDRIN_API OrvIPCamCloseSocket(ORV_HANDLE* handle);

#ifdef __cplusplus
}
#endif

#endif
