#include "interface/text_stamp.h"

#include <qohdr/qohdr.h>

#include <opencv2/imgproc.hpp>

#include "image/turns.h"
#include "interface/results.h"
#include "support/check.h"
#include "support/clock.h"
#include "support/text.h"

namespace qohdr {
namespace {

constexpr int kFont = cv::FONT_HERSHEY_COMPLEX_SMALL;
constexpr int kLineHeight = 30;
constexpr int kWhite = 255;

// Lets `draw` work on the plane as it looks when turned by `angle`.
template <typename Draw>
void draw_turned(cv::Mat& luma, int angle, Draw draw) {
  cv::Mat turned = rotateMatByAngle(luma, angle);
  draw(turned);
  rotateMatByAngle(turned, 360 - angle).copyTo(luma);
}

}  // namespace

cv::Mat rotateMatByAngle(const cv::Mat& image, int angle) {
  return turned_counter_clockwise(image, angle);
}

void rotateGrayNearest(cv::Mat1b& destination, const cv::Mat1b& source, float a, float b,
                       cv::Point2f origin) {
  const cv::Rect2f inside(0, 0, source.cols - 1, source.rows - 1);
  for (int r = 0; r < destination.rows; ++r) {
    for (int c = 0; c < destination.cols; ++c) {
      const cv::Point2f at(origin.x + c * a - r * b, origin.y + c * b + r * a);
      destination(r, c) =
          inside.contains(at) ? source(static_cast<int>(at.y), static_cast<int>(at.x)) : 0;
    }
  }
}

void draw_caption(cv::Mat& picture, const std::string& text) {
  cv::putText(picture, text, {0, kLineHeight}, kFont, 1, {255, 255, 0});
  cv::putText(picture, text, {0, 2 * kLineHeight}, kFont, 1, {0, 0, 255});
}

void drawCenteredTextInY(cv::Mat luma, int scale, int thickness, int angle,
                         const std::string& text) {
  constexpr int kEnlargement = 10;
  const std::string stamp = "AAA " + text;
  const cv::Size extent =
      cv::getTextSize(stamp, kFont, scale * kEnlargement, thickness * kEnlargement, nullptr);
  const cv::Point origin((luma.size() - extent) / 2);
  draw_turned(luma, 360 - angle % 360, [&](cv::Mat& turned) {
    cv::putText(turned, stamp, origin, kFont, scale * kEnlargement, kWhite,
                thickness * kEnlargement);
  });
}

std::string formatTimeStamp() { return local_time_text("%H%M%S_%m%d"); }

std::string getEpochMsText() { return std::to_string(now_us() / 1000); }

std::string getDateTimeMsText() {
  const int64_t now = now_us();
  return local_time_text("%Y%m%d%H%M%S", now) +
         format_text("%03d", static_cast<int>(now / 1000 % 1000));
}

}  // namespace qohdr

using namespace qohdr;

void drawTextInRgb(const char* text, unsigned char* image, int width, int height, int type) {
  catching(__func__, [&] {
    cv::Mat picture(height, width, type, image);
    draw_caption(picture, formatTimeStamp() + text);
  });
}

void drawTextInYuv(const char* text, unsigned char* luma, int width, int height, int size,
                   int stride, int font_scale, int thickness, int) {
  catching(__func__, [&] {
    QO_ASSERT(stride >= width && int64_t{stride} * (height - 1) + width <= size);
    const std::string stamp = formatTimeStamp() + text;
    cv::Mat plane(height, width, CV_8UC1, luma, stride);
    for (const int angle : {0, 90, 180, 270}) {
      draw_turned(plane, angle, [&](cv::Mat& turned) {
        cv::putText(turned, stamp, {0, kLineHeight}, kFont, font_scale, kWhite, thickness);
      });
    }
  });
}
