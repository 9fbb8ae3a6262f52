#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <opencv2/core.hpp>
#include <string>

namespace qohdr::test {

// A call that must throw cv::Exception, and how the exception's text begins.
struct Refusal {
  std::string text;
  std::function<void()> call;
};

inline void expect_refusals(std::initializer_list<Refusal> refusals) {
  for (const auto& [text, call] : refusals) {
    try {
      call();
      ADD_FAILURE() << "accepted what should fail with: " << text;
    } catch (const cv::Exception& error) {
      EXPECT_EQ(error.err.substr(0, text.size()), text) << error.what();
    }
  }
}

}  // namespace qohdr::test
