// How much the bright frame is brightened before the fusion. The fusion pulls a contrasty scene's
// mid-tones down along with its highlights; the lift makes up for that in advance.
// The decisions are taken on quarter-size luma.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"

namespace qohdr {

inline constexpr float kMaxLift = 0.5f;

// The EV step of a capture that did not measure one, in sixths of a stop.
inline constexpr float kUnmeasuredEv = -20;

// Compresses an EV step, in sixths of a stop: slope 1 at 0, and a half from four stops on.
float real_ev_response(float ev);

// Grows with the share of the darkest frame that is still nearly white.
float highlight_glare(const cv::Mat& darkest);

// The lift that the reference's clipped area asks for, less the more glare there is.
float highlight_lift(const cv::Mat& reference, float glare);

// The lift that the shadows of a dim scene ask for; 0 without a lux index.
float dark_lift(const cv::Mat& bright_frame, float lux_index);

// Fades `lift` to nothing as the response to the measured EV step `ev_step` falls from `fade_start`
// to 5 below it; further down the lift holds again. Notes the response in `debug_info`.
float fade_with_ev_step(float lift, float ev_step, exif_needed_info& debug_info,
                        float fade_start = -11);

struct Lift {
  float lighten_level = 0;  // the frame's gain is 1 + lighten_level
  float lighten_extra = 0;  // what lies beyond kMaxLift: a strength for lighten()
};

struct LiftScene {
  cv::Mat darkest;
  cv::Mat reference;
  cv::Mat shadows;     // the frame whose dark share counts
  cv::Mat brightness;  // the frame whose mean tells a dark scene
  float lux_index = -1;
  int camera_id = 0;
  bool has_face = false;
  bool allow_gain = true;         // false leaves only lighten_extra
  float ev_step = kUnmeasuredEv;  // the capture's measured EV step, in sixths of a stop
};

// Notes the response to the EV step in `debug_info`, unless the camera is the extra-wide one.
Lift plan_lift(const LiftScene& scene, exif_needed_info& debug_info);

// Brightens a frame: `y` into `lifted_y`, which may be the same image, and its chroma in place.
// Notes the gain in `debug_info`.
void apply_lift(const Lift& lift, const ClImage& y, ClImage& lifted_y, ClImage& uv,
                exif_needed_info& debug_info);

// The factor on fine detail that takes back what a gain and a lighten() strength add to it.
float lifted_detail_scale(float gain, float lighten_extra);

}  // namespace qohdr
