// Finds the person in a picture. The network sees the picture small, square and upright.
#pragma once

#include <opencv2/core.hpp>

#include "bokeh/segmenter_engine.h"

namespace qohdr::bokeh {

// Init once, then SetInput and Run for each picture; one call at a time.
class VexaPortraitSegmenter {
 public:
  explicit VexaPortraitSegmenter(
      const models::Model& model = models::photo_net_b184_version1_20190506(),
      const ModelConfig& config = {})
      : config_(config), vexa_para_(model, config) {}

  // If the engine does not start, its log says why and every mask is zero.
  void Init();
  // No capture calls this; qohdr_portrait does.
  bool runs_on(vexa::RuntimeType runtime) const { return vexa_para_.runs_on(runtime); }

  // A CV_8UC3 BGR image of any size, which a clockwise turn by `orientation` degrees sets upright.
  void SetInput(const cv::Mat& image, int orientation);

  // From 0 for background to 255 for a certain person: CV_8UC1 at the network's size, turned as the
  // image was. All zero if the network did not run.
  void Run(cv::Mat& mask);

  // Gives up the engine and the images.
  // No capture calls this; qohdr_portrait does.
  void release();

  // Two of Run's steps: the network alone, with its status code, and the smoothing of the last
  // mask.
  int Predict() { return vexa_para_.RunEngine(); }
  void GetMask(cv::Mat& mask) const;

 private:
  cv::Size size() const { return {config_.input_width, config_.input_height}; }
  void Inference();
  void PostProcess();

  ModelConfig config_;
  VexaPara vexa_para_;
  int orientation_ = 0;
  cv::Mat resized_;  // RGB, upright
  cv::Mat input_;    // the same as normalised floats, which the engine reads in place
  cv::Mat prob_;     // of a person, upright
  cv::Mat mask_;     // not yet smoothed
};

}  // namespace qohdr::bokeh
