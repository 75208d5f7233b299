// The main window for a test: built in SetUp, closed (when still open) and destroyed in
// TearDown. Message boxes are caught into boxes instead of being shown, so no test ever
// waits on a modal box. A suite that must set something before the window exists overrides
// BeforeWindow; one that sets a seam puts it back in AfterWindow.
#pragma once

#include "app/frmMain.h"
#include "platform/system.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>

namespace lumetra::testing {

class WindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetMessageBoxHandlerForTesting(
            [this](const platform::MessageBoxCall& call) { boxes << call; });
        BeforeWindow();
        window = std::make_unique<frmMain>();
    }
    void TearDown() override {
        if (window && !window->Unloaded()) {
            window->close();
        }
        window.reset();
        AfterWindow();
        platform::SetMessageBoxHandlerForTesting({});
    }

    virtual void BeforeWindow() {}
    virtual void AfterWindow() {}

    QList<platform::MessageBoxCall> boxes;
    std::unique_ptr<frmMain> window;
};

}  // namespace lumetra::testing
