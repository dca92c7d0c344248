/* The interface headers must compile as C as well: callers written in C bind
 * the libraries through them. */
#include "outside/include/decode_dll.h"
#include "outside/include/h264_decoder_interface.h"
#include "outside/include/h264_encoder_interface.h"
#include "outside/include/ijl15.h"
#include "outside/include/xvid_interface.h"

int outside_headers_c_sizes(void) {
  return (int)(sizeof(xvid_enc_create_t) + sizeof(x264_param_t) + sizeof(JPEG_CORE_PROPERTIES));
}
