#pragma once

#include <string>

#include <gtest/gtest.h>

#include <vexa/utils/Log/Log.h>

#include "support/TestData.h"

namespace vxtest {

// The library log, every message type, as written to standard output since the last take.
class LogCapture {
public:
    LogCapture() {
        vexa::Profiler::Initialize(dir_.path().string() + "/");
        vexa::Profiler::LogInstance()->SetVerbosity(0);
        testing::internal::CaptureStdout();
    }
    ~LogCapture() {
        testing::internal::GetCapturedStdout();
        vexa::Profiler::ShutDown();
    }
    std::string take() {
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }

private:
    TempDir dir_;
};

}  // namespace vxtest
