// Preconditions. A broken one throws cv::Exception (code -215) with the expression as its text.
#pragma once

#include <opencv2/core.hpp>

#define QO_TEXT_OF(...) #__VA_ARGS__

// Macros in the condition are expanded before it becomes text.
#define QO_ASSERT(...)                                    \
  do {                                                    \
    if (!(__VA_ARGS__)) QO_FAIL(QO_TEXT_OF(__VA_ARGS__)); \
  } while (false)

// Fails as a broken precondition does, with a text of its own.
#define QO_FAIL(text) ::cv::error(::cv::Error::StsAssert, text, __func__, __FILE__, __LINE__)
