/*
 * Describes neural networks as constant data: the names and shapes of their tensors, the scaling
 * of their input samples, and the directory, engine and device of each. Both accessors return a
 * reference to a function-local static, which is built on the first call, even with several
 * threads calling, and lives until the program ends. The index refers to a row by its position, so
 * the table and the index have to change together.
 */
#include "capture/model_catalogue.h"

namespace qohdr {
namespace {

// Maps a byte into [-1, 1): 0 becomes -1, 128 becomes 0 and 255 becomes 127/128, about 0.992.
constexpr AiModelInfo::Normalisation kSigned = {128, 1.f / 128};
// Centred between 0 and 255, so the ends lie evenly at -1 and 1, but no byte maps to 0: 127
// becomes about -0.004.
constexpr AiModelInfo::Normalisation kSignedExact = {127.5f, 1 / 127.5f};
// Four times the range of kSigned: 0 becomes -4 and 255 becomes 127/32, about 3.97.
constexpr AiModelInfo::Normalisation kSignedTimes4 = {128, 1.f / 32};
// Maps a byte to 0 to 1: 51 becomes 0.2.
constexpr AiModelInfo::Normalisation kUnit = {0, 1.f / 255};
constexpr AiModelInfo::Normalisation kUnchanged = {0, 1};

}  // namespace

// Rows are filled by position, so a field inserted into the middle of AiModelInfo would shift the
// values after it. A row that stops after option_flag takes the struct's defaults, channels first
// among them. The shapes follow the data format: mnetv2 is channels last and so has {1, 512, 512,
// 1} where Detector has {1, 1, 512, 512}.
const std::vector<AiModelInfo>& ai_model_table() {
  // clang-format off
  static const std::vector<AiModelInfo> table = {
      {"mnetv2", {{"input.1", {1, 512, 512, 1}}},
       {{"665", {1, 128, 128, 1}}, {"671", {1, 128, 128, 2}}, {"672", {1, 128, 128, 2}}},
       kSigned, true, AiModelInfo::kChannelsLast, "/data/vendor/camera/", "vexa", "GPU", 2},
      {"Detector", {{"input.1", {1, 1, 512, 512}}},
       {{"383", {1, 1, 128, 128}}, {"384", {1, 2, 128, 128}}, {"385", {1, 2, 128, 128}}}, kSigned, false},
      {"Detector_mnetv2", {{"input.1", {1, 1, 512, 512}}},
       {{"576", {1, 1, 128, 128}}, {"582", {1, 2, 128, 128}}, {"583", {1, 2, 128, 128}}}, kSigned, false},
      {"focs_detect_mnetv2", {{"input.1", {1, 1, 512, 512}}},
       {{"596", {1, 1, 128, 128}}, {"603", {1, 4, 128, 128}}}, kSignedExact, false},
      {"det_170k", {{"data", {1, 1, 240, 320}}},
       {{"pixel-conv", {2048}}, {"bb-output", {4096}}}, kSignedTimes4, false},
      {"det_410k", {{"data", {1, 1, 240, 320}}},
       {{"pixel-conv", {2048}}, {"bb-output", {4096}}}, kSignedTimes4, false},
      {"fixed_mask_det", {{"data", {1, 1, 240, 320}}},
       {{"pixel-conv", {2048}}, {"bb-output", {4096}}}, kSignedTimes4, false},
      {"lmk_106", {{"input", {1, 1, 112, 112}}},
       {{"euler_angles_pre", {3}}, {"landmarks_pre", {212}}}, kUnit, true},
      {"lmk_106_mask", {{"input", {1, 1, 112, 112}}},
       {{"euler_angles_pre", {3}}, {"landmarks_pre", {212}}}, kSigned, true},
      {"lmk_106_kelm_mask", {{"input", {1, 1, 112, 112}}},
       {{"euler_angles_pre", {3}}, {"landmarks_pre", {212}}}, kSigned, true},
      {"lmk_106_optimize_boundary", {{"input", {1, 1, 112, 112}}},
       {{"euler_angles_pre", {3}}, {"landmarks_pre", {212}}}, kSigned, true},
      {"lmk_106_optimize", {{"input.1", {1, 1, 112, 112}}},
       {{"143", {3}}, {"142", {212}}}, kSigned, true},
      {"lmk_106_plfd_v02", {{"input.1", {1, 1, 112, 112}}},
       {{"418", {3}}, {"417", {212}}}, kSigned, true},
      {"2d106det", {{"data", {1, 3, 192, 192}}}, {{"fc1", {212}}}, kUnchanged, true},
      {"age_kelm", {{"data", {1, 1, 112, 112}}}, {{"fc1/sigmoid", {80}}}, kSigned, true},
      {"age_softranking", {{"data", {1, 3, 112, 112}}}, {{"output", {160}}}, kSigned, true},
      {"age_densenet_v2", {{"input", {1, 3, 112, 112}}}, {{"output", {80}}}, kSigned, true},
      {"mask_mfn_v8_2", {{"input", {1, 1, 112, 112}}}, {{"output", {2}}}, kSigned, true},
      {"eyeclosed_v1", {{"data", {1, 1, 56, 112}}}, {{"output", {2}}}, kSigned, true},
      {"eyeclosed_left_v3", {{"data", {1, 1, 56, 56}}}, {{"output", {2}}}, kSigned, true},
      {"eyeclosed_right_v3", {{"data", {1, 1, 56, 56}}}, {{"output", {2}}}, kSigned, true},
      {"live_cdcnv4_c16", {{"input", {1, 3, 112, 112}}},
       {{"output", {1, 1, 28, 28}}}, kSigned, true},
      {"smile", {{"data", {1, 1, 112, 112}}}, {{"fc_output", {4}}}, kSigned, true},
      {"gender", {{"input.1", {1, 3, 112, 112}}}, {{"196", {2}}}, kSigned, true},
      {"validate", {{"input.1", {1, 1, 112, 112}}}, {{"357", {2}}}, kSigned, true},
      {"internal_mfn_v5_1", {{"data", {1, 3, 128, 128}}},
       {{"mobilefacenetv50_feature_flatten0_flatten0", {512}}}, kSigned, true},
      {"abroad_mfn_v5_1", {{"data", {1, 3, 128, 128}}},
       {{"flatten0_flatten0", {512}}}, kSigned, true},
      {"mask_mfn_v5_1", {{"data", {1, 3, 128, 128}}}, {{"conv0_fwd", {512}}}, kSigned, true},
      {"occlusion_v1", {{"input", {1, 1, 112, 112}}}, {{"output", {2}}}, kSigned, false},
      {"bj_blur", {{"image_in:0", {2, 112, 112, 1}}},
       {{"test_prob:0", {3}}}, kUnchanged, false, AiModelInfo::kChannelsLast},
  };
  // clang-format on
  return table;
}

// Holds mnetv2 alone; its 0 is that row's place in ai_model_table(), so a row put before it there
// changes this number too. The map is const and has no operator[]: callers use find(), or at(),
// which throws for other names.
const std::map<std::string, int>& ai_model_index() {
  static const std::map<std::string, int> index = {{"mnetv2", 0}};
  return index;
}

}  // namespace qohdr
