// The operators that make a chunk from chosen frames of another.
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/frames.h"

namespace vexa::ops {
namespace {

// Output frame i, for i below `count`, is input frame source(i). It stays as it is if that is
// negative.
template <typename Source>
void CopyFrames(OpContext* context, Frames<const float> in, index_t count, const Source& source,
                Frames<float> out) {
  // Each task writes a frame of its own, so a source may be repeated. The upper end of the sources
  // is not checked here; callers see to it first.
  context->thread_pool()->ParallelFor(in.batch, count, [&](index_t b, index_t i) {
    if (source(i) >= 0) std::copy_n(in.frame(b, source(i)), in.dim, out.frame(b, i));
  });
}

// The list may be shorter than the output's chunk. The frames after it are then left as they are,
// which `IfDefinedOp` relies on.
void CopyListedFrames(OpContext* context, Frames<const float> in,
                      const std::vector<index_t>& indexes, Frames<float> out) {
  CopyFrames(
      context, in, std::ssize(indexes), [&](index_t i) { return indexes[i]; }, out);
}

// "ReplaceIndex" and "Subsample": the listed frames, in the list's order.
class PickFramesOp : public Operation {
 public:
  explicit PickFramesOp(OpConstructContext* context)
      : Operation(context), forward_indexes_(GetRepeatedArgs<index_t>("forward_indexes")) {}

  VexaStatus Run(OpContext* context) override {
    // Passes the operator's own type, as this class is registered under two names.
    const Frames<const float> in = FramesOf(*Input(0), operator_def_->type());
    RequireFrameIndexes(forward_indexes_, in.chunk);
    CopyListedFrames(context, in, forward_indexes_,
                     ResizeFrames(Output(0), *Input(0), std::ssize(forward_indexes_), in.dim));
    return VEXA_SUCCESS;
  }

 private:
  const std::vector<index_t> forward_indexes_;
};

// Repeats the first and the last frame.
class PadContextOp : public Operation {
 public:
  explicit PadContextOp(OpConstructContext* context)
      : Operation(context),
        left_context_(GetOptionalArg("left_context", 0)),
        right_context_(GetOptionalArg("right_context", 0)) {
    VEXA_REQUIRE(left_context_ >= 0 && right_context_ >= 0,
                 "left context and right context should be greater than zero");
  }

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(Input(0)->dim_size() >= 2, "input's rank should >= 2.");
    const Frames<const float> in = FramesOf(*Input(0), "PadContext");
    // With 3 input frames, a left context of 2 and a right one of 1, the 6 output frames come from
    // frames 0, 0, 0, 1, 2 and 2.
    const index_t chunk = in.chunk + left_context_ + right_context_;
    // Without input frames the upper bound of the clamp would be -1, below its lower bound, which
    // `std::clamp` does not allow. An empty output passes, since it never calls `nearest`.
    VEXA_REQUIRE(in.chunk > 0 || chunk == 0, "There is no frame to repeat.");
    const auto nearest = [&](index_t i) {
      return std::clamp<index_t>(i - left_context_, 0, in.chunk - 1);
    };
    CopyFrames(context, in, chunk, nearest, ResizeFrames(Output(0), *Input(0), chunk, in.dim));
    return VEXA_SUCCESS;
  }

 private:
  const int left_context_;
  const int right_context_;
};

// Picks frames into a chunk of the input's size. A negative index stands for a frame that is not
// defined and stays zero, but for those at the start, which come from the cache in input 1.
class IfDefinedOp : public Operation {
 public:
  explicit IfDefinedOp(OpConstructContext* context)
      : Operation(context),
        forward_indexes_(GetRepeatedArgs<index_t>("forward_indexes")),
        cache_forward_indexes_(GetRepeatedArgs<index_t>("cache_forward_indexes")) {}

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(InputSize() <= 2, "IfDefined Op should have at most 2 inputs.");
    const Frames<const float> in = FramesOf(*Input(0), "IfDefined");
    VEXA_REQUIRE(std::ssize(forward_indexes_) <= in.chunk, "There are more indexes than frames.");
    // Only the upper end is checked, because negative indexes have a meaning here.
    for (const index_t index : forward_indexes_) {
      VEXA_REQUIRE(index < in.chunk, "forward index is over range.");
    }
    RequireFrameIndexes(cache_forward_indexes_, in.chunk);
    const Tensor* cache = OptionalInput(1);
    if (cache != nullptr) ValidateCache(*cache);

    const Frames<float> out = ResizeFrames(Output(0), *Input(0), in.chunk, in.dim);
    // Neither copy below writes the undefined frames or those beyond the list, so the zeros must
    // be there first.
    std::fill_n(out.data, Output(0)->size(), 0.0f);
    CopyListedFrames(context, in, forward_indexes_, out);
    if (cache != nullptr) {
      // Fills the frames at the start that the copy above skipped. `ValidateCache` has made sure
      // that the list covers exactly these, so no frame from the input is overwritten.
      CopyListedFrames(context, FramesOf(*cache, "IfDefined"), cache_forward_indexes_, out);
    }
    return VEXA_SUCCESS;
  }

 private:
  void ValidateCache(const Tensor& cache) const {
    const auto is_defined = [](index_t index) { return index >= 0; };
    // Counts the negative indexes before the first defined one: for -1, -1, 0, -1, 2 that is 2,
    // and the later -1 stays a zero frame. If all are negative, it is the length of the list.
    const index_t cache_count =
        std::ranges::find_if(forward_indexes_, is_defined) - forward_indexes_.begin();
    VEXA_REQUIRE(std::ssize(cache_forward_indexes_) == cache_count,
                 "IfDefined's cache forward index size:", cache_forward_indexes_.size(),
                 " != forward indexes' negative part length:", cache_count);
    VEXA_REQUIRE(cache.dim_size() == Input(0)->dim_size(), "two inputs should have the same rank");
    // With equal shapes, the cache indexes that `Run` checked against the input's chunk fit the
    // cache as well.
    VEXA_REQUIRE(cache.shape() == Input(0)->shape(), "Two inputs should have the same shape");
  }

  const std::vector<index_t> forward_indexes_;
  const std::vector<index_t> cache_forward_indexes_;
};

// Joins several input frames into each output frame. Their last `const_dim_` features are left out,
// and come once, at the end, from a frame of their own.
class SpliceOp : public Operation {
 public:
  explicit SpliceOp(OpConstructContext* context)
      : Operation(context),
        num_splice_(std::ssize(GetRepeatedArgs<index_t>("context"))),
        const_dim_(GetOptionalArg("const_component_dim", 0)),
        forward_indexes_(GetRepeatedArgs<index_t>("forward_indexes")),
        forward_const_indexes_(GetRepeatedArgs<index_t>("forward_const_indexes")) {
    // Must come first, as the checks below divide by this number.
    VEXA_REQUIRE(num_splice_ > 0, "The context param should not be empty in Splice Op.");
    VEXA_REQUIRE(forward_indexes_.size() % num_splice_ == 0,
                 "Splice's forward indexes should be multiply of num splice.");
    // A longer list is accepted. Its surplus entries are not used, though `Run` checks them too.
    VEXA_REQUIRE(const_dim_ == 0 || std::ssize(forward_const_indexes_) >= OutputChunk(),
                 "Every output frame needs a forward const index.");
  }

  VexaStatus Run(OpContext* context) override {
    const Frames<const float> in = FramesOf(*Input(0), "Splice");
    // Strictly greater, so that at least one feature is left to join.
    VEXA_REQUIRE(const_dim_ >= 0 && in.dim > const_dim_, "input dim:", in.dim,
                 "should be greater than const dim:", const_dim_);
    for (const index_t index : forward_indexes_) {
      VEXA_REQUIRE(index < in.chunk && index >= 0, " forward index:", index,
                   " input shape:", Input(0)->shape());
    }
    RequireFrameIndexes(forward_const_indexes_, in.chunk);

    // With 5 input features, 2 of them constant, and 3 frames to join, an output frame has 3 * 3 +
    // 2 = 11 features.
    const index_t varying = in.dim - const_dim_;
    const Frames<float> out =
        ResizeFrames(Output(0), *Input(0), OutputChunk(), varying * num_splice_ + const_dim_);
    context->thread_pool()->ParallelFor(out.batch, out.chunk, [&](index_t b, index_t i) {
      float* joined = out.frame(b, i);
      for (const index_t index :
           std::span(forward_indexes_).subspan(i * num_splice_, num_splice_)) {
        // `copy_n` returns the end of what it wrote, so after the loop `joined` stands where the
        // constant features belong.
        joined = std::copy_n(in.frame(b, index), varying, joined);
      }
      if (const_dim_ > 0) {
        // The constant features are the last of their frame, so the varying ones are skipped.
        std::copy_n(in.frame(b, forward_const_indexes_[i]) + varying, const_dim_, joined);
      }
    });
    return VEXA_SUCCESS;
  }

 private:
  // Whole, because the constructor refuses a list that is not a multiple of `num_splice_`.
  index_t OutputChunk() const { return std::ssize(forward_indexes_) / num_splice_; }

  const index_t num_splice_;  // input frames per output frame
  const int const_dim_;
  const std::vector<index_t> forward_indexes_;
  const std::vector<index_t> forward_const_indexes_;
};

}  // namespace

// Shares its class with "Subsample"; the two differ only in the name they are registered under.
void RegisterReplaceIndex(OpRegistry* registry) {
  registry->Register<PickFramesOp>("ReplaceIndex");
}

void RegisterSubsample(OpRegistry* registry) { registry->Register<PickFramesOp>("Subsample"); }

void RegisterPadContext(OpRegistry* registry) { registry->Register<PadContextOp>("PadContext"); }

void RegisterIfDefined(OpRegistry* registry) { registry->Register<IfDefinedOp>("IfDefined"); }

void RegisterSplice(OpRegistry* registry) { registry->Register<SpliceOp>("Splice"); }

}  // namespace vexa::ops
