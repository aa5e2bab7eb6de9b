// Test helper: what a piece of code prints on standard output.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>

// Runs body with standard output captured and returns the text it printed.
template <class F>
std::string stdout_of(F&& body) {
  testing::internal::CaptureStdout();
  std::forward<F>(body)();
  return testing::internal::GetCapturedStdout();
}
