// Exposure fusion for a camera service: a burst of differently exposed frames in, one photograph
// out. Frames are 8-bit YUV 4:2:0, a luma plane and a plane of interleaved chroma pairs.
//
// A capture is processQOAI_HDRMetaData once for each frame, then QVR_HDR_Init, QVR_HDR_PreProcess,
// QVR_HDR_Process and QVR_HDR_Uninit. It may overwrite the planes of its input frames.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#define QOHDR_API __attribute__((visibility("default")))

// ---- Records. Other programs fill and read them, so their layouts are fixed. ----

enum HdrType : uint8_t {
  QOAI_HDR_NORMAL = 0,
  QOAI_HDR_LOWLIGHT = 1,
  QOAI_HDR_FLASH = 2,
  QOAI_HDR_BOKEH = 3,
  QOAI_HDR_SR = 4,  // super resolution
};

// Every identifier below REAR_CAMERA1 is a front camera.
enum CameraId : uint8_t {
  SELFIE_CAMERA1 = 0,
  SELFIE_CAMERA2 = 1,
  REAR_CAMERA1 = 10,
  REAR_TELE = 11,
  REAR_WIDE_2 = 12,
  REAR_EXTRA_WIDE = 13,
  REAR_MACRO = 14,
  REAR_WIDE_108M = 15,
};

// One frame in the host's memory. All frames of a capture, the output too, have one size and one
// pitch, which both planes share.
struct HostImage {
  static constexpr uint32_t kNv12 = 0x801;  // chroma pairs are U, V
  static constexpr uint32_t kNv21 = 0x802;  // chroma pairs are V, U

  uint32_t format;
  int32_t width;
  int32_t height;
  uint8_t* planes[4];  // luma, chroma; the rest is unused
  int32_t pitches[4];  // bytes from one row to the next
};

// Only the first `count` entries of these lists need to exist.
struct HostImageList {
  static constexpr int kCapacity = 20;

  int32_t count;
  HostImage images[kCapacity];
};

struct LowLightInputList {
  int32_t count;
  const HostImage* images[8];
};

// How one frame was exposed.
struct ExposureInfo {
  int64_t exposureTime;
  float linearGain;
  float sensitivity;  // proportional to the light that the frame gathered
};

// What a capture chose and measured. The two codes are empty unless this capture reached the stage;
// any other field that its stages do not write keeps its last value.
struct exif_needed_info {
  uint8_t reserved0[16] = {};
  char revision[16] = {};
  int32_t rotation = -1;
  int32_t width = -1;
  int32_t height = -1;
  char implement_branch[16] = {};  // "I", "IF", "IFE", "IL", "IL2", "IS", "I2" or "IB"
  char normalize_branch[16] = {};  // "N", "NF", "NQ4V", "NS", "N2", "N0mm" or "NL2"

  // Deghosting.
  uint8_t is_discard_frame = 0;
  uint8_t reserved1[3] = {};
  float ghost_val = -1;
  float global_ghost_val = -1;
  float still_image_val = -1;

  int32_t face_num = -1;

  // Fusion.
  float ev1x = -1;
  float y_mul = -1;
  float ev0_expo_area = -1;
  float ev0_face_mean = -1;
  uint8_t is_fusion_phase2 = 0;
  uint8_t is_use_PWL_1st = 0;
  uint8_t is_use_PWL_2nd = 0;
  uint8_t reserved2 = 0;
  float pwl_1st_line1_first = 0;
  float pwl_1st_line1_second = 0;
  float pwl_1st_line2_first = 0;
  float pwl_1st_line2_second = 0;
  float pwl_2nd_line1_first = 0;
  float pwl_2nd_line1_second = 0;
  float pwl_2nd_line2_first = 0;
  float pwl_2nd_line2_second = 0;
  float linear_mul = 0;
  float linear_minus = 0;

  uint8_t reserved3[348] = {};
};

// What the host's auto-exposure knows of the scene.
struct SceneExposure {
  float lux_index;      // grows as the scene gets darker
  float denoise_level;  // for the four-frame low-light capture; 50 is usual
  float reserved0;
  float drc_gain;
  float reserved1[2];
};

struct AEInfo {
  SceneExposure scene;
  uint8_t reserved[160];
  exif_needed_info debug;  // written by QVR_HDR_Process
};

// The counterpart of AEInfo for nightProcess.
struct ExposureBlock {
  SceneExposure scene;
  uint8_t reserved0[392];
  exif_needed_info debug;  // written by nightProcess
  uint8_t reserved1[128];
};

struct HDRMetaData {
  static constexpr int kMaxFaces = 21;

  struct Config {
    uint8_t version;
    uint8_t camera_id;    // a CameraId
    uint8_t hdr_type;     // an HdrType
    uint8_t orientation;  // in quarter turns
  };
  struct Face {
    int32_t left, top, right, bottom;
  };

  Config config;
  int32_t zsl_mode;  // 4 and 13: the frames come from the zero-shutter-lag stream
  int32_t se_trigger;
  uint8_t reserved0[24];
  float zoom;  // never 0
  uint64_t frame_num;
  uint8_t reserved1[20];
  int32_t fd[20];        // for the DSP variant; fd[0] != 0 asks for it
  uint32_t cropSize[4];  // left, top, width and height of what the zoom keeps
  uint8_t ev0_preprocess;
  uint8_t reserved2[3];
  int32_t nface;
  Face faces[kMaxFaces];  // in pixels; QVR_HDR_Process divides the first eight by 8 in place
  uint8_t reserved3[4];

  bool is_selfie() const { return config.camera_id < REAR_CAMERA1; }
};

// White-balance gains of a raw frame.
struct GainInfo {
  uint8_t reserved[4];
  float rGain, gGain, bGain;
};

struct eye_info {
  struct Point {
    float x, y;
  };

  int8_t num;  // the record counts when this is 1 or more
  uint8_t reserved[3];
  Point left[5];
  Point right[5];
};

struct EyeBlock {
  uint8_t reserved[4];
  eye_info records[10];
};

// The head of the host's face record; the library reads nothing further.
struct _tag_ARC_FACEINFO {
  int32_t face_count;
};

struct HdrVersion {
  int64_t numbers[4];
  const char* version;
  const char* build;
  const char* owner;
};

struct HdrDefaultParam {
  int32_t values[4];
};

// Called with (0, 0, context) before the output is written. Any answer but 0 means that the host is
// flushing its pipeline, and the fused frame is dropped.
using FlushCallback = long (*)(long, long, void*);

namespace qohdr {

// A frame for the entry points with typed signatures.
struct QoImageBuffer {
  enum Format : int32_t { kNv21 = 1, kNv12 = 2, kRaw16 = 3 };

  int32_t format;
  int32_t width;
  int32_t height;
  int32_t Pitch[4];
  unsigned char* Plane[4];
};

}  // namespace qohdr

// ---- The plain-function API. No exception leaves it. ----

extern "C" {

QOHDR_API const HdrVersion* QVR_HDR_GetVersion();
QOHDR_API int QVR_HDR_GetDefaultParam(HdrDefaultParam* pParam);

// Loads the DSP variant where the device has one. Returns 0.
QOHDR_API int QVR_HDR_Init(void* hHandle, int i32Mode, int i32Type);

// Takes note of 1 to 20 frames. Returns 0, or -1 for a wrong list.
QOHDR_API int QVR_HDR_PreProcess(void* hHandle, const HostImageList* pInputImages,
                                 const AEInfo* pAEInfo, int index);

// Fuses two or three frames into pOutput. hHandle is any value but null; pAEInfo and callback may
// be null. Returns
//    0  done. Without OpenCL, or past the time budget, the output is an input frame.
//   -1  refused or failed. The output is an input frame if one could be delivered.
//   -2  the zoom is 0.
//    2  hHandle is null.
// or the result of the DSP variant.
QOHDR_API int64_t QVR_HDR_Process(void* hHandle, HostImageList* pInputImages, AEInfo* pAEInfo,
                                  void* pDspParam, HostImage* pOutput, HDRMetaData* pMetaData,
                                  FlushCallback callback, void* pCallBackObj);

// Has no effect: the callback is an argument of QVR_HDR_Process.
QOHDR_API int QVR_HDR_SetCallback(void* hHandle, FlushCallback callback, void* pCallBackObj);

QOHDR_API int QVR_HDR_Uninit(void* hHandle);

// Fuses exactly four frames into pOutput. Returns 0, or -1 as QVR_HDR_Process does.
QOHDR_API int QVR_LLHDR_Process(void* hHandle, const LowLightInputList* pInput, void* reserved0,
                                HostImage* pOutput, void* reserved1, void* reserved2,
                                void* reserved3, const HDRMetaData* pMetaData,
                                FlushCallback callback, void* pCallBackObj);

// The rest of the low-light family only logs its arguments.
QOHDR_API int QVR_LLHDR_GetDefaultParam(void* pParam, int isoValue, int cameratype);
QOHDR_API int QVR_LLHDR_Init(void* phHandle);
QOHDR_API int QVR_LLHDR_Uninit(void* phHandle);
QOHDR_API void QVR_LLHDR_SetDRCGain(void* hEnhancer, float drcGainVal);
QOHDR_API void QVR_LLHDR_SetISPGain(void* hEnhancer, float ispGainVal);
QOHDR_API void QVR_LLHDR_SetEVValue(void* hEnhancer, float EvValue);

// Delivers the input frame as it is: no eye is corrected. Returns 0, or -1 for a wrong frame.
QOHDR_API int QVR_REDEYE_REDUCTION(void* hHandle, const HostImage* pInput, const EyeBlock* eyes,
                                   int count, HostImage* pOutput);

// The normal capture on packed NV12 frames, with no metadata but what processQOAI_HDRMetaData
// reported. Returns 0, or -1 as QVR_HDR_Process does.
QOHDR_API int dohdr(const std::vector<unsigned char*>& frame_ptrs, int width, int height,
                    unsigned char* output);

}  // extern "C"

// ---- Entry points with typed signatures. ----

// Reports the next frame of a burst: its EV in sixths of a stop, and its ExposureInfo. reserved1
// must not be null.
QOHDR_API void processQOAI_HDRMetaData(int ev, void* exposureInfo, void* reserved1,
                                       void* reserved2);

// Fuses `count` QoImageBuffers into the one at `output`. `rotation` is in degrees. exposure_block
// is an ExposureBlock or null. host_function, if set, is called once the inputs have been aligned.
// Returns 0, or -1 as QVR_HDR_Process does.
QOHDR_API int nightProcess(const void* inputs, int count, void* output, int rotation, long reserved,
                           const void* exposure_block, const HDRMetaData& meta,
                           FlushCallback callback, void* callback_ctx,
                           std::function<void()> host_function);

// The same for a host that brings its own face count. It has no selfie capture, and does not load
// the tuning file.
QOHDR_API int nightProcess_eyeinfo(const void* inputs, int count, void* output, int rotation,
                                   long reserved, const void* exposure_block,
                                   const HDRMetaData& meta, _tag_ARC_FACEINFO* face_info,
                                   const eye_info* eyes, FlushCallback callback, void* callback_ctx,
                                   std::function<void()> host_function);

// Copies one QoImageBuffer to another. preview_result is six int32 values, filled when the second
// is 1 or more.
QOHDR_API int nightPreviewProcess(const void* input, void* output, int rotation, long reserved,
                                  const void* exposure_block, void* preview_result);

// Releases the networks and the compiled GPU program, and makes the next capture read the tuning
// file again. Call it before unloading the library.
QOHDR_API int finalizeHDR();

// Raw frames come in pairs. The odd-numbered one is kept; the even-numbered one is replaced by it,
// brightened to match.
QOHDR_API void processRawData(qohdr::QoImageBuffer* frame, int ev, int frameNum, GainInfo* gains,
                              HDRMetaData* meta);

// Copies the QoImageBuffer `src` to `dst`.
QOHDR_API void remove_redeyes(void* src, void* dst, const eye_info* eyes, int count);

// Publishes the low-light EV list as the property "camera.debug.superlowlight".
QOHDR_API int initZerudad();

// The time and revision of this build.
QOHDR_API const char* getVcsVersion();

// ---- Frame buffers. ----

namespace qohdr {

// One block for both planes. Returns 1, or 0 if there is no memory.
QOHDR_API int QoAllocBuffer(QoImageBuffer* buffer, int width, int height, int pitch, int reserved);
QOHDR_API void QoFreeBuffer(QoImageBuffer* buffer);

// Describes the caller's block `data`, luma first.
QOHDR_API void QoAssignBuffer(QoImageBuffer* buffer, int width, int height, int pitch,
                              unsigned char* data);

// Returns 1, or 0 unless the sizes are equal or swapped. Nothing is transposed.
QOHDR_API int QoCopyBuffer(QoImageBuffer* dst, QoImageBuffer* src);

// The pitch of both planes; 0, and an error in the log, if they differ.
QOHDR_API int QoGetBufferStride(QoImageBuffer* buffer);

// Write the rows without their padding. QoDumpBuffer knows only kNv21.
QOHDR_API void QoDumpBuffer(QoImageBuffer* buffer, const char* path);
QOHDR_API void QoDumpRawBuffer(QoImageBuffer* buffer, const char* path);

// `text` needs room for the label and 125 characters.
QOHDR_API void QoPrintBufferInfo(QoImageBuffer* buffer, char* text, const char* label);

// Between NV21 and packed RGBA.
QOHDR_API void yuv420sp2rgba(unsigned char* y, unsigned char* uv, unsigned char* rgba, int yStride,
                             int uvStride, int width, int height);
QOHDR_API void rgba2yuv420sp(unsigned char* y, unsigned char* uv, unsigned char* rgba, int yStride,
                             int uvStride, int width, int height);

}  // namespace qohdr

// ---- Debugging aids for NV12 frames. Without a directory, files get a time stamp, a number and
// the size in their names, and go to the library's own folder. ----

QOHDR_API void dumpYuvData(const char* name, const unsigned char* frame, int width, int height,
                           int chroma_offset, int stride);
QOHDR_API void dumpYuvData(const char* name, const unsigned char* frame, int width, int height,
                           int chroma_offset, int stride, const char* directory);
QOHDR_API void dumpYuvData(const char* name, const unsigned char* luma, const unsigned char* chroma,
                           int width, int height, int stride, const char* directory);

// These take packed frames.
QOHDR_API void dumpYuvToJpg(const char* name, const unsigned char* frame, int width, int height,
                            int reserved0, int reserved1);
QOHDR_API void dumpYuvToJpg(const char* name, const unsigned char* frame, int width, int height,
                            int reserved0, int reserved1, const char* directory);
QOHDR_API void readYuvData(const char* path, unsigned char* buffer, int width, int height);

// Stamps the time and a text. `type` is an OpenCV image type.
QOHDR_API void drawTextInRgb(const char* text, unsigned char* image, int width, int height,
                             int type);

// Stamps all four corners, so that one copy reads upright however the picture is turned.
QOHDR_API void drawTextInYuv(const char* text, unsigned char* luma, int width, int height, int size,
                             int stride, int font_scale, int thickness, int angle);
